// The game Minen: a tap opens a cell, a swipe sets or removes a flag; every change is one
// counted action. A cleared or lost field makes room for a fresh one after 2.2 seconds.

import { useEffect, useRef } from 'react'
import { useGameState } from '../../hooks/useGameState'
import { useStatusReport } from '../../hooks/useStatusReport'
import type { BoardInput, BoardPoint } from '../../input/boardPointer'
import { cellAt } from '../../input/pointer'
import type { GameProps } from '../types'
import { SIDE, freshField, hasEnded, openCell, toggleFlag, type MinesState } from './field'
import { MinesBoard } from './MinesBoard'
import { FieldPress } from './press'
import { acceptsMines } from './stored'
import { statusMines, summarizeMines } from './texts'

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

  const press = useRef(new FieldPress()).current

  useStatusReport(onStatus, state === null ? null : statusMines(state, lastAction))

  useEffect(() => {
    if (state === null || !hasEnded(state)) return
    const timer = setTimeout(() => restart(freshField()), NEXT_FIELD_MS)
    return () => clearTimeout(timer)
  }, [state, restart])

  const cellUnder = (at: BoardPoint): number | null => {
    const cell = cellAt(at.rect, at.x, at.y, SIDE)
    return cell === null ? null : cell.row * SIDE + cell.column
  }

  const input: BoardInput = {
    press: (at) => {
      const now = current.current
      if (now === null || hasEnded(now)) return false
      const index = cellUnder(at)
      if (index === null) return false
      press.down(index, at.x, at.y)
      return true
    },
    move: (at) => {
      const index = press.move(at.x, at.y)
      const now = current.current
      if (index === null || now === null) return
      const next = toggleFlag(now, index)
      if (next !== now) play(next)
    },
    release: (at) => {
      const index = press.up(cellUnder(at))
      const now = current.current
      if (index === null || now === null) return
      const next = openCell(now, index, Math.random)
      if (next !== now) play(next)
    },
  }

  return (
    <div className="board board-mines">
      {/* Until the first state is known the board stays an empty container. */}
      {state !== null && (
        <MinesBoard
          feld={state}
          size={field}
          still={hasEnded(state)}
          input={input}
        />
      )}
    </div>
  )
}
