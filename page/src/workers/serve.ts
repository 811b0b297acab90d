// The worker side of the envelope: every request is answered exactly once, in the order the
// requests arrive, with the `nr` it came with. An opponent's worker script is one call of this.
import type { WorkerReply, WorkerRequest } from './protocol'

/** The part of a worker's global scope this needs. */
export interface WorkerScope<Q, A> {
  onmessage: ((event: MessageEvent<WorkerRequest<Q>>) => void) | null
  postMessage(message: WorkerReply<A>): void
}

/** `answer` gives null when it has no answer; it reports its own failures. */
export function serveQuestions<Q, A>(
  answer: (frage: Q) => A | null,
  // The page's type library describes a window; inside a worker `self` is the worker's scope.
  scope: WorkerScope<Q, A> = self as unknown as WorkerScope<Q, A>,
): void {
  scope.onmessage = (event) => {
    const { nr, frage } = event.data
    scope.postMessage({ nr, antwort: answer(frage) })
  }
}
