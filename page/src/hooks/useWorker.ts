import { useEffect, useRef, useState } from 'react'
import { WorkerClient, type WorkerLike } from './workerClient'

export interface WorkerHandle<Q, A> {
  /** The same function for the whole mount. */
  ask: (frage: Q) => Promise<A | null>
  ready: boolean
}

// One computer opponent in a module worker, alive while the calling component is mounted.
// Without a worker (it could not be made, or it died) every question answers null at once and
// the game computes on the main thread.
export function useWorker<Q, A>(create: () => WorkerLike): WorkerHandle<Q, A> {
  const [ready, setReady] = useState(false)
  const clientRef = useRef<WorkerClient<Q, A> | null>(null)
  clientRef.current ??= new WorkerClient<Q, A>(setReady)
  const client = clientRef.current
  const createRef = useRef(create)
  createRef.current = create

  useEffect(() => {
    client.start(() => createRef.current())
    return () => client.stop()
  }, [client])

  return { ask: client.ask, ready }
}
