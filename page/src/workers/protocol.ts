// The envelope of every message between the page and an opponent worker. `nr` pairs an answer
// with its question; a worker answers each request exactly once, null when it has no answer.
export interface WorkerRequest<Q = unknown> {
  nr: number
  frage: Q
}

export interface WorkerReply<A = unknown> {
  nr: number
  antwort: A | null
}
