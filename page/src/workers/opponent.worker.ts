// The Vier gewinnt opponent's module worker: one search per question, one question at a time in
// the order they arrive, and an answer to every question (null when there is no column).
import { answerFour, type FourQuestion } from '../games/four/question'
import type { WorkerReply, WorkerRequest } from './protocol'

// The page's type library describes a window; inside a worker `self` is the worker's scope.
const scope = self as unknown as {
  onmessage: ((event: MessageEvent<WorkerRequest<FourQuestion>>) => void) | null
  postMessage(message: WorkerReply<number>): void
}

scope.onmessage = (event) => {
  const { nr, frage } = event.data
  scope.postMessage({ nr, antwort: answerFour(frage, Math.random) })
}
