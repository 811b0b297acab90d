// The chess opponent's module worker: one question {fen, level} at a time, answered with the
// chosen move's squares and promotion piece, or null when there is no move or the position
// cannot be read.
import { Chess } from 'chess.js'
import { chooseMove } from '../games/chess/opponent/ChessOpponent'
import { answerChessQuestion } from '../games/chess/opponent/question'
import type { WorkerReply, WorkerRequest } from './protocol'

// The page's type library describes a window; inside a worker `self` is the worker's scope.
const scope = self as unknown as {
  onmessage: ((event: MessageEvent<WorkerRequest>) => void) | null
  postMessage(message: WorkerReply): void
}

scope.onmessage = (event) => {
  const { nr, frage } = event.data
  scope.postMessage({ nr, antwort: answerChessQuestion(frage, (fen) => new Chess(fen), chooseMove) })
}
