// The two opponent workers, each a module worker from the page's own assets, by game id.
import type { WorkerLike } from '../hooks/workerClient'

export const OPPONENT_WORKERS: Readonly<Record<string, () => WorkerLike>> = Object.freeze({
  chess: () =>
    new Worker(new URL('./engine.worker.ts', import.meta.url), {
      type: 'module',
    }) as unknown as WorkerLike,
  vier: () =>
    new Worker(new URL('./opponent.worker.ts', import.meta.url), {
      type: 'module',
    }) as unknown as WorkerLike,
})
