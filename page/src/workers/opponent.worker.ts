// The Vier gewinnt opponent's module worker. The search is not in this build yet: every question is
// answered with null, which makes the game compute its disc on the main thread.
import type { WorkerReply, WorkerRequest } from './protocol'

// The page's type library describes a window; inside a worker `self` is the worker's scope.
const scope = self as unknown as {
  onmessage: ((event: MessageEvent<WorkerRequest>) => void) | null
  postMessage(message: WorkerReply): void
}

scope.onmessage = (event) => {
  scope.postMessage({ nr: event.data.nr, antwort: null })
}
