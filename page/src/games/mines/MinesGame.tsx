// The game Minen: a tap opens a cell, a swipe sets or removes a flag; every change is one
// counted action. A cleared or lost field makes room for a fresh one after 2.2 seconds.

import { useEffect, useRef, type PointerEvent } from 'react'
import { useGameState } from '../../hooks/useGameState'
import { capturePointer, cellAt, isPrimaryPress, releasePointer } from '../../input/pointer'
import type { GameProps } from '../types'
import { SIDE, freshField, hasEnded, openCell, toggleFlag, type MinesState } from './field'
import { MinesBoard } from './MinesBoard'
import { FieldPress } from './press'
import { acceptsMines, statusMines, summarizeMines } from './texts'

export { Thumb } from './Thumb'

/** How long a cleared or lost field stays before the next one. */
export const NEXT_FIELD_MS = 2200

export default function MinesGame({ field, lastAction, onStatus }: GameProps) {
  const { state, current, play, restart } = useGameState<MinesState>({
    id: 'minen',
    fresh: freshField,
    accepts: acceptsMines,
    summarize: summarizeMines,
  })

  // Input handlers live as long as the mount; they reach the latest callbacks here.
  const latest = useRef({ play, restart, onStatus })
  latest.current = { play, restart, onStatus }
  const wurzel = useRef<SVGSVGElement>(null)
  const press = useRef(new FieldPress()).current

  useEffect(() => {
    if (state === null) return
    const { line, right } = statusMines(state, lastAction)
    latest.current.onStatus(line, right)
  }, [state, lastAction])

  useEffect(() => {
    if (state === null || !hasEnded(state)) return
    const timer = setTimeout(() => latest.current.restart(freshField()), NEXT_FIELD_MS)
    return () => clearTimeout(timer)
  }, [state])

  const cellUnder = (x: number, y: number): number | null => {
    const drawing = wurzel.current
    if (drawing === null) return null
    const cell = cellAt(drawing.getBoundingClientRect(), x, y, SIDE)
    return cell === null ? null : cell.row * SIDE + cell.column
  }

  const onPointerDown = (event: PointerEvent<SVGSVGElement>) => {
    const now = current.current
    if (!isPrimaryPress(event) || now === null || hasEnded(now)) return
    const index = cellUnder(event.clientX, event.clientY)
    if (index === null) return
    capturePointer(event)
    press.down(index, event.clientX, event.clientY)
  }
  const onPointerMove = (event: PointerEvent<SVGSVGElement>) => {
    const index = press.move(event.clientX, event.clientY)
    const now = current.current
    if (index === null || now === null) return
    const next = toggleFlag(now, index)
    if (next !== now) latest.current.play(next)
  }
  const onPointerUp = (event: PointerEvent<SVGSVGElement>) => {
    releasePointer(event)
    const index = press.up(cellUnder(event.clientX, event.clientY))
    const now = current.current
    if (index === null || now === null) return
    const next = openCell(now, index, Math.random)
    if (next !== now) latest.current.play(next)
  }

  return (
    <div className="board board-mines">
      {/* Until the first state is known the board stays an empty container. */}
      {state !== null && (
        <MinesBoard
          feld={state}
          size={field}
          still={hasEnded(state)}
          wurzel={wurzel}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerUp}
        />
      )}
    </div>
  )
}
