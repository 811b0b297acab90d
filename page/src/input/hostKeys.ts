// The arrow keys the host passes to the panel under the pointer ("trell://key"): the panel never
// takes the keyboard focus, so this is how keys reach a game while the player works elsewhere.

import type { Unsubscribe } from '../bridge/types'
import { keyDirection, type Direction } from './directions'

export interface ArrowKeySource {
  onArrowKey(handler: (key: string) => void): Promise<Unsubscribe>
}

/**
 * Subscribes to the host's arrow keys and calls `onMove` for each one that names a direction.
 * The returned function ends the subscription; a subscription that completes only after that
 * is ended at once, and keys that still arrive are dropped.
 */
export function listenForHostKeys(
  source: ArrowKeySource,
  onMove: (direction: Direction) => void,
): () => void {
  let live = true
  let unsubscribe: Unsubscribe | null = null
  source
    .onArrowKey((key) => {
      if (!live) return
      const direction = keyDirection(key)
      if (direction !== null) onMove(direction)
    })
    .then(
      (end) => {
        if (live) unsubscribe = end
        else end()
      },
      (error: unknown) => console.warn('lumatrellis: Pfeiltasten nicht abonniert', error),
    )
  return () => {
    live = false
    unsubscribe?.()
    unsubscribe = null
  }
}
