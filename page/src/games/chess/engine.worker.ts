// The chess opponent's module worker: one question {fen, level} at a time, answered with the
// chosen move's squares and promotion piece, or null when there is no move or the position
// cannot be read.
import { Chess } from 'chess.js'
import { serveQuestions } from '../../workers/serve'
import { chooseMove } from './opponent/ChessOpponent'
import { answerChessQuestion } from './opponent/question'

serveQuestions((frage: unknown) => answerChessQuestion(frage, (fen) => new Chess(fen), chooseMove))
