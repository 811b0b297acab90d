// The drawing of an Ausfahrt board, shared by the game and its thumbnail: one square vector
// drawing on a grid of 100 × 100, with the bars, the frame open at the exit and the exit marks.

import { boardPointer, type BoardInput } from '../../input/boardPointer'
import { SIDE, type Bar, type ExitState } from './model'

/** The bar being dragged and how many whole cells it is shown moved. */
export interface DragPreview {
  id: number
  um: number
}

interface ExitBoardProps {
  /** The state to draw; null draws the empty board (background and frame only). */
  raetsel: ExitState | null
  size: number
  geschoben: DragPreview | null
  /** A picture without input (the picker's thumbnail, a solved puzzle). */
  still: boolean
  input?: BoardInput
}

const C = 100 / SIDE
const INSET = 0.12 * C
const RADIUS = 0.19 * C

export const COLOURS = {
  ground: '#E8DCC6',
  grid: '#C4B6AA',
  frame: '#17140F',
  red: '#FD5A46',
  exit: '#00995E',
  /** The other bars, by id modulo 3. */
  bars: ['#8A7F72', '#B6A79B', '#9E9184'],
}

export function barColour(bar: Bar): string {
  return bar.ich ? COLOURS.red : COLOURS.bars[bar.id % 3]!
}

const GRID = Array.from({ length: SIDE - 1 }, (_, k) => (k + 1) * C)

function BarView({ bar, um }: { bar: Bar; um: number }) {
  const w = bar.waagerecht ? bar.laenge * C - 2 * INSET : C - 2 * INSET
  const h = bar.waagerecht ? C - 2 * INSET : bar.laenge * C - 2 * INSET
  const x = (bar.spalte + (bar.waagerecht ? um : 0)) * C + INSET
  const y = (bar.reihe + (bar.waagerecht ? 0 : um)) * C + INSET
  const shade = Math.max(0.5, 0.07 * h)
  return (
    <g className="balken" data-id={bar.id}>
      <rect x={x + 0.9} y={y + 1.3} width={w} height={h} rx={RADIUS} fill="#000" opacity={0.13} />
      <rect className="koerper" x={x} y={y} width={w} height={h} rx={RADIUS} fill={barColour(bar)} />
      <rect
        x={x + 0.45 * RADIUS}
        y={y + 0.35 * RADIUS}
        width={w - 0.9 * RADIUS}
        height={Math.max(0.6, 0.1 * h)}
        rx={0.05 * h}
        fill="#fff"
        opacity={0.26}
      />
      <rect
        x={x + 0.45 * RADIUS}
        y={y + h - 0.35 * RADIUS - shade}
        width={w - 0.9 * RADIUS}
        height={shade}
        rx={0.04 * h}
        fill="#000"
        opacity={0.13}
      />
    </g>
  )
}

export function ExitBoard({ raetsel, size, geschoben, still, input }: ExitBoardProps) {
  return (
    <svg className="brett" width={size} height={size} viewBox="0 0 100 100" {...boardPointer(still, input)}>
      <rect width={100} height={100} fill={COLOURS.ground} />
      {raetsel !== null && (
        <path
          d={GRID.map((at) => `M${at} 0V100M0 ${at}H100`).join('')}
          stroke={COLOURS.grid}
          strokeWidth={0.6}
          fill="none"
        />
      )}
      {raetsel?.balken.map((bar) => (
        <BarView key={bar.id} bar={bar} um={geschoben?.id === bar.id ? geschoben.um : 0} />
      ))}
      <path
        className="rahmen"
        d={`M1.2 1.2H98.8V${2 * C} M98.8 ${3 * C}V98.8H1.2V1.2`}
        fill="none"
        stroke={COLOURS.frame}
        strokeWidth={2}
        strokeLinecap="square"
      />
      {raetsel !== null && (
        <path
          className="ausfahrt"
          d={`M92 ${2 * C - 0.4}H99.8M92 ${3 * C + 0.4}H99.8`}
          fill="none"
          stroke={COLOURS.exit}
          strokeWidth={2.4}
          strokeLinecap="round"
        />
      )}
    </svg>
  )
}
