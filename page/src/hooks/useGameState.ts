import { useEffect, useRef, useState, type RefObject } from 'react'
import * as HostBridge from '../bridge/HostBridge'
import { GameStateController, type GameStateOptions } from './gameStateController'

export type { GameStateOptions } from './gameStateController'

// `current`, `show`, `play` and `restart` stay the same objects for the whole mount, so handlers,
// timers and helper objects made once may keep them.
export interface GameStateResult<S> {
  state: S | null
  current: RefObject<S | null>
  show: (state: S) => void
  play: (state: S) => void
  restart: (state?: S) => void
}

// One game's state: loaded at mount, adopted from other panels, stored on play and restart.
// The page shell mounts a game anew whenever it changes, so `id` is fixed for one mount.
export function useGameState<S>(options: GameStateOptions<S>): GameStateResult<S> {
  const [state, setState] = useState<S | null>(null)
  const current = useRef<S | null>(null)
  const controllerRef = useRef<GameStateController<S> | null>(null)
  if (controllerRef.current === null) {
    controllerRef.current = new GameStateController(options, HostBridge, (next) => {
      current.current = next
      setState(() => next)
    })
  }
  const controller = controllerRef.current
  controller.setOptions(options)

  useEffect(() => {
    controller.mount()
    return () => controller.unmount()
  }, [controller])

  // The game draws its board once it has a state: from then on the panel may show.
  const hasState = state !== null
  useEffect(() => {
    if (hasState) HostBridge.announceDrawn()
  }, [hasState])

  return { state, current, show: controller.show, play: controller.play, restart: controller.restart }
}
