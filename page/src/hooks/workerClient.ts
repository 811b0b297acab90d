// One opponent worker with its table of open requests, apart from React (useWorker wraps it).
import type { WorkerReply, WorkerRequest } from '../workers/protocol'

// The part of a Worker this needs (a real module worker, or a stand-in in tests).
export interface WorkerLike {
  postMessage(message: WorkerRequest): void
  terminate(): void
  onmessage: ((event: MessageEvent<WorkerReply>) => void) | null
  onerror: ((event: ErrorEvent) => void) | null
}

export class WorkerClient<Q, A> {
  private worker: WorkerLike | null = null
  private nextNr = 1
  private readonly open = new Map<number, (answer: A | null) => void>()

  constructor(private readonly onReady: (ready: boolean) => void) {}

  get ready(): boolean {
    return this.worker !== null
  }

  get openRequests(): number {
    return this.open.size
  }

  start(create: () => WorkerLike): void {
    let worker: WorkerLike
    try {
      worker = create()
    } catch (error) {
      console.warn('lumatrellis: kein Worker, es wird im Hauptthread gerechnet', error)
      return
    }
    worker.onmessage = (event) => this.reply(event.data as WorkerReply<A>)
    worker.onerror = (event) => {
      console.warn('lumatrellis: der Worker ist gestorben', event)
      this.stop()
    }
    this.worker = worker
    this.onReady(true)
  }

  ask = (frage: Q): Promise<A | null> => {
    const worker = this.worker
    if (!worker) return Promise.resolve(null)
    const nr = this.nextNr++
    return new Promise((resolve) => {
      this.open.set(nr, resolve)
      worker.postMessage({ nr, frage })
    })
  }

  // Ends the worker: every open request resolves with null, later questions at once with null.
  stop(): void {
    const worker = this.worker
    if (!worker) return
    this.worker = null
    worker.onmessage = null
    worker.onerror = null
    worker.terminate()
    const waiting = [...this.open.values()]
    this.open.clear()
    for (const resolve of waiting) resolve(null)
    this.onReady(false)
  }

  private reply(message: WorkerReply<A>): void {
    const resolve = this.open.get(message.nr)
    if (!resolve) return
    this.open.delete(message.nr)
    resolve(message.antwort)
  }
}
