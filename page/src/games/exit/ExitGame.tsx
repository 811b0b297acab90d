// The game Ausfahrt: bars are dragged along their line by whole cells, and every slide is one
// counted action. An undo button takes back the last slide; a solved puzzle makes way for a new
// one after 1.6 seconds.

import { useEffect, useMemo, useRef, useState } from 'react'
import { useGameState } from '../../hooks/useGameState'
import { useStatusReport } from '../../hooks/useStatusReport'
import type { BoardInput } from '../../input/boardPointer'
import { cellAt } from '../../input/pointer'
import type { GameProps } from '../types'
import { previewOffset } from './drag'
import { ExitBoard, type DragPreview } from './ExitBoard'
import { newPuzzle } from './generator'
import { SIDE, barAt, moveBar, moveRange, undoMove, type ExitState } from './model'
import { acceptsExit, readState } from './stored'
import { statusExit, summarizeExit } from './texts'

export { Thumb } from './Thumb'

/** How long a solved puzzle stays before the next one. */
export const NEXT_PUZZLE_MS = 1600

const freshPuzzle = () => newPuzzle(Math.random)

interface DragRecord {
  id: number
  x: number
  y: number
  waagerecht: boolean
  um: number
}

export default function ExitGame({ field, lastAction, onStatus }: GameProps) {
  const { state, current, play, restart } = useGameState<ExitState>({
    id: 'ausfahrt',
    fresh: freshPuzzle,
    accepts: acceptsExit,
    summarize: summarizeExit,
  })

  const drag = useRef<DragRecord | null>(null)
  const [preview, setPreview] = useState<DragPreview | null>(null)

  const shown = useMemo(() => (state === null ? null : readState(state)), [state])
  // The latest state as the game plays it (the handlers run between drawings too).
  const read = useRef<{ raw: ExitState | null; state: ExitState | null }>({ raw: null, state: null })
  const playing = (): ExitState | null => {
    const raw = current.current
    if (read.current.raw !== raw) read.current = { raw, state: raw === null ? null : readState(raw) }
    return read.current.state
  }

  // Bars that cannot be played give way to a fresh puzzle.
  useEffect(() => {
    if (state !== null && shown === null) restart()
  }, [state, shown, restart])

  useStatusReport(onStatus, shown === null ? null : statusExit(shown, lastAction))

  useEffect(() => {
    if (shown === null || !shown.fertig) return
    // A solved board takes no input: a drag that was under way ends here.
    drag.current = null
    setPreview(null)
    const timer = setTimeout(() => restart(freshPuzzle()), NEXT_PUZZLE_MS)
    return () => clearTimeout(timer)
  }, [shown, restart])

  const input: BoardInput = {
    press: (at) => {
      const now = playing()
      if (now === null || now.fertig) return false
      const cell = cellAt(at.rect, at.x, at.y, SIDE)
      const bar = cell === null ? undefined : barAt(now.balken, cell.row, cell.column)
      if (bar === undefined) return false
      drag.current = { id: bar.id, x: at.x, y: at.y, waagerecht: bar.waagerecht, um: 0 }
      setPreview({ id: bar.id, um: 0 })
      return true
    },
    move: (at) => {
      const held = drag.current
      const now = playing()
      if (held === null || now === null) return
      const cellSize = at.rect.width / SIDE
      if (!(cellSize > 0)) return
      const moved = held.waagerecht ? at.x - held.x : at.y - held.y
      const um = previewOffset(moved / cellSize, moveRange(now, held.id))
      if (um === held.um) return
      held.um = um
      setPreview({ id: held.id, um })
    },
    release: () => {
      const held = drag.current
      drag.current = null
      setPreview(null)
      const now = playing()
      if (held === null || now === null || held.um === 0) return
      // Checked against the state now shown, which another panel may have changed meanwhile.
      const next = moveBar(now, held.id, held.um)
      if (next !== null) play(next)
    },
  }

  const onUndo = () => {
    const now = playing()
    const back = now === null ? null : undoMove(now)
    if (back !== null) restart(back)
  }

  return (
    <div className="board">
      {shown !== null && (
        <ExitBoard
          raetsel={shown}
          size={field}
          geschoben={preview}
          still={shown.fertig}
          input={input}
        />
      )}
      {shown !== null && shown.verlauf.length > 0 && !shown.fertig && (
        <button type="button" className="zurueck" aria-label="Zug zurücknehmen" onClick={onUndo}>
          <svg width={12} height={12} viewBox="0 0 12 12">
            <path d="M2 6a4 4 0 1 1 1.2 2.9M2 2.4V6h3.6" />
          </svg>
        </button>
      )}
    </div>
  )
}
