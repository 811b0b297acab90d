// The game 2048: draws the board, turns swipes and arrow keys into moves and stores every move
// that changes the board as one counted action.

import { useEffect, useRef, type PointerEvent } from 'react'
import * as HostBridge from '../../bridge/HostBridge'
import { keyDirection } from '../../input/directions'
import { listenForHostKeys } from '../../input/hostKeys'
import { capturePointer, isPrimaryPress, releasePointer } from '../../input/pointer'
import { SwipeTracker } from '../../input/swipe'
import { useGameState } from '../../hooks/useGameState'
import { useStatusReport } from '../../hooks/useStatusReport'
import type { GameProps } from '../types'
import { EmptyCells, TileView, byId } from './Board2048'
import { boardLayout2048, tileFontSize } from './layout'
import { newGame2048, slide2048, type Direction, type State2048 } from './rules'
import { accepts2048, atRest2048 } from './stored'
import { OVER_TITLE, overHint, status2048, summarize2048 } from './texts'
import './g2048.css'

export { Thumb } from './Thumb'

const freshGame = () => newGame2048(Math.random, 0)

export default function Game2048({ field, keysReady, lastAction, onStatus }: GameProps) {
  const { state, current, play, restart } = useGameState<State2048>({
    id: '2048',
    fresh: freshGame,
    accepts: accepts2048,
    summarize: summarize2048,
    atRest: atRest2048,
  })

  // One move for the whole mount: keys, host keys and swipes all lead here.
  const moveRef = useRef((direction: Direction) => {
    const now = current.current
    if (now === null || now.over) return
    const { state: next, changed } = slide2048(now, direction, Math.random)
    if (changed) play(next)
  })
  const move = moveRef.current
  const swipe = useRef(new SwipeTracker()).current

  useStatusReport(onStatus, state === null ? null : status2048(state, keysReady, lastAction))

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const direction = keyDirection(event.key)
      if (direction === null) return
      event.preventDefault()
      move(direction)
    }
    window.addEventListener('keydown', onKeyDown)
    return () => window.removeEventListener('keydown', onKeyDown)
  }, [move])

  useEffect(() => listenForHostKeys(HostBridge, move), [move])

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (!isPrimaryPress(event)) return
    capturePointer(event)
    swipe.press(event.pageX, event.pageY)
  }
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const direction = swipe.move(event.pageX, event.pageY)
    if (direction !== null) move(direction)
  }
  const onPointerEnd = (event: PointerEvent<HTMLDivElement>) => {
    swipe.release()
    releasePointer(event)
  }
  const onClick = () => {
    if (!swipe.takeClick()) return
    const now = current.current
    if (now === null || !now.over) return
    restart(newGame2048(Math.random, now.best))
  }

  const layout = boardLayout2048(field)
  return (
    <div
      className="board board-2048"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerEnd}
      onPointerCancel={onPointerEnd}
      onClick={onClick}
    >
      {/* Until the first state is known the board stays an empty container. */}
      {state !== null && <EmptyCells layout={layout} />}
      {state !== null &&
        byId(state.tiles).map((tile) => (
          <TileView
            key={tile.id}
            tile={tile}
            layout={layout}
            fontSize={tileFontSize(tile.value, layout.cell)}
          />
        ))}
      {state?.over && (
        <div className="over">
          <div className="over-title">{OVER_TITLE}</div>
          <div className="over-hint">{overHint(state)}</div>
        </div>
      )}
    </div>
  )
}
