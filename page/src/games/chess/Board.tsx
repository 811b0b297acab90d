// The interactive chess board: squares with their marks, the pieces, and the pointer input that
// turns a tap on a piece and a tap on a target, or a drag from one to the other, into a move.
import { useMemo, useRef, useState } from 'react'
import type { Chess } from 'chess.js'
import { boardPointer, type BoardInput, type BoardPoint } from '../../input/boardPointer'
import { cellAt } from '../../input/pointer'
import { Figur, type PieceLetter } from './pieces'
import { cellOfSquare, squareOfCell } from './geometry'
import type { Side } from './stored'

export const HELL = '#F0E2CB'
export const DUNKEL = '#B58863'
const CHECK = '#FD5A46'
const PICKED = '#FFC567'
const LAST = '#C8B9E8'
const RING = '#FB7DA8'
const DISC = '#00995E'

/** A press that moves no more than this on both axes is a tap, not a drag. */
const TAP_SLACK = 4

export interface BoardProps {
  chess: Chess
  size: number
  unten: Side
  meine: Side
  picked: string | null
  last?: { from: string; to: string }
  wartend: boolean
  still: boolean
  onPick?: (square: string | null) => void
  onMove?: (from: string, to: string) => boolean
}

interface Drag {
  from: string
  pressX: number
  pressY: number
  dx: number
  dy: number
  hover: string | null
}

/** The target squares of the legal moves from a square, each marked whether it captures. */
function targetsOf(chess: Chess, square: string | null): Map<string, boolean> {
  const targets = new Map<string, boolean>()
  if (square === null) return targets
  for (const move of chess.moves({ square: square as never, verbose: true })) {
    targets.set(move.to, targets.get(move.to) === true || move.captured !== undefined)
  }
  return targets
}

export function Board({ chess, size, unten, meine, picked, last, wartend, still, onPick, onMove }: BoardProps) {
  const [drag, setDrag] = useState<Drag | null>(null)
  const dragRef = useRef<Drag | null>(null)
  const fen = chess.fen()
  const over = useMemo(() => chess.isGameOver(), [chess, fen])
  const cell = size / 8

  // The targets follow the dragged piece from the press on, before the selection is drawn.
  const source = drag?.from ?? picked
  const targets = useMemo(() => targetsOf(chess, source), [chess, fen, source])
  const showTargets = source !== null && !over && !wartend

  const setDragState = (next: Drag | null) => {
    dragRef.current = next
    setDrag(next)
  }

  const squareUnder = (at: BoardPoint): string | null => {
    const cell = cellAt(at.rect, at.x, at.y, 8)
    return cell ? squareOfCell(unten, cell.row, cell.column) : null
  }

  const input: BoardInput = {
    press: (at) => {
      if (wartend) return false
      const square = squareUnder(at)
      if (square === null) return false
      if (picked !== null && square !== picked && targets.has(square) && onMove?.(picked, square)) return true
      const piece = chess.get(square as never)
      if (!over && piece && piece.color === meine) {
        onPick?.(square)
        setDragState({ from: square, pressX: at.x, pressY: at.y, dx: 0, dy: 0, hover: null })
      } else {
        onPick?.(null)
      }
      return true
    },
    move: (at) => {
      const current = dragRef.current
      if (!current) return
      const square = squareUnder(at)
      const dragTargets = targetsOf(chess, current.from)
      setDragState({
        ...current,
        dx: at.x - current.pressX,
        dy: at.y - current.pressY,
        hover: square !== null && dragTargets.has(square) ? square : null,
      })
    },
    release: (at) => {
      const current = dragRef.current
      setDragState(null)
      if (!current) return
      const dx = at.x - current.pressX
      const dy = at.y - current.pressY
      if (Math.abs(dx) <= TAP_SLACK && Math.abs(dy) <= TAP_SLACK) return
      const square = squareUnder(at)
      if (square !== null && square !== current.from && targetsOf(chess, current.from).has(square)) {
        onMove?.(current.from, square)
      }
    },
  }

  const checkedKing = chess.inCheck() ? kingSquare(chess, chess.turn()) : null
  const squares = []
  for (let row = 0; row < 8; row++) {
    for (let column = 0; column < 8; column++) {
      const square = squareOfCell(unten, row, column)
      let fill = (row + column) % 2 === 0 ? HELL : DUNKEL
      if (square === checkedKing) fill = CHECK
      else if (square === picked) fill = PICKED
      else if (last && (square === last.from || square === last.to)) fill = LAST
      const x = column * cell
      const y = row * cell
      squares.push(
        <rect key={square} data-square={square} x={x} y={y} width={cell} height={cell} fill={fill} />,
      )
      if (!showTargets || !targets.has(square)) continue
      if (targets.get(square)) {
        const width = 0.13 * cell
        squares.push(
          <rect
            key={`${square}-ring`}
            className="ziel-ring"
            x={x + width / 2}
            y={y + width / 2}
            width={cell - width}
            height={cell - width}
            fill="none"
            stroke={RING}
            strokeWidth={width}
          />,
        )
      } else {
        const hovered = drag?.hover === square
        squares.push(
          <circle
            key={`${square}-dot`}
            className="ziel-punkt"
            cx={x + cell / 2}
            cy={y + cell / 2}
            r={(hovered ? 0.3 : 0.17) * cell}
            fill={DISC}
            opacity={hovered ? 0.85 : 0.3}
          />,
        )
      }
    }
  }

  const pieces = []
  let dragged = null
  for (const rank of chess.board()) {
    for (const piece of rank) {
      if (!piece) continue
      const { row, column } = cellOfSquare(unten, piece.square)
      const figur = (
        <Figur
          key={piece.square}
          art={piece.type as PieceLetter}
          farbe={piece.color}
          x={column * cell + (drag?.from === piece.square ? drag.dx : 0)}
          y={row * cell + (drag?.from === piece.square ? drag.dy : 0)}
          c={cell}
          gedimmt={wartend && piece.color === meine}
        />
      )
      if (drag?.from === piece.square) dragged = figur
      else pieces.push(figur)
    }
  }

  return (
    <svg className="brett" width={size} height={size} viewBox={`0 0 ${size} ${size}`} {...boardPointer(still, input)}>
      {squares}
      {pieces}
      {dragged && <g style={{ pointerEvents: 'none' }}>{dragged}</g>}
    </svg>
  )
}

function kingSquare(chess: Chess, color: Side): string | null {
  for (const rank of chess.board()) {
    for (const piece of rank) if (piece && piece.type === 'k' && piece.color === color) return piece.square
  }
  return null
}
