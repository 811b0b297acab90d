// The Vier gewinnt opponent's module worker: one search per question, one question at a time in
// the order they arrive, and an answer to every question (null when there is no column).
import { serveQuestions } from '../../workers/serve'
import { answerFour, type FourQuestion } from './question'

serveQuestions((frage: FourQuestion) => answerFour(frage, Math.random))
