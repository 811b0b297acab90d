// The mine field as one square vector drawing, 0 to 100 both ways: closed cells raised, open
// cells flat with their numbers, flags, and the frame of the forgiven mine.

import { boardPointer, type BoardInput } from '../../input/boardPointer'
import { CELLS, SIDE, readCell, type MinesState } from './field'

const COLOURS = {
  grund: '#B6A79B',
  zu: '#C4B6AA',
  offen: '#E8DCC6',
  fahne: '#FD5A46',
  dunkel: '#17140F',
  zahlen: ['#058CD7', '#00995E', '#FD5A46', '#552CB7', '#8E3BC9', '#0B4F3A', '#17140F', '#8A7F72'],
}

const GAP = 0.7
const CELL = (100 - (SIDE + 1) * GAP) / SIDE

export interface MinesBoardProps {
  feld: MinesState
  size: number
  /** A picture without input (the picker's thumbnail, an ended field). */
  still: boolean
  input?: BoardInput
}

export function MinesBoard({ feld, size, still, input }: MinesBoardProps) {
  // A lost field shows where every mine lay; the forgiven one keeps its flag and frame.
  const lost = feld.ende === 2
  const cells = []
  for (let index = 0; index < CELLS; index++) {
    const cell = readCell(feld.felder[index])
    const x = GAP + (index % SIDE) * (CELL + GAP)
    const y = GAP + Math.floor(index / SIDE) * (CELL + GAP)
    const forgiven = feld.verziehen === index
    const shownMine = lost && cell.mine && !forgiven
    if (cell.offen || shownMine) {
      cells.push(<OpenCell key={index} index={index} x={x} y={y} zahl={cell.zahl} mine={cell.mine} />)
    } else {
      cells.push(<ClosedCell key={index} index={index} x={x} y={y} fahne={cell.fahne} forgiven={forgiven} />)
    }
  }
  return (
    <svg className="brett" width={size} height={size} viewBox="0 0 100 100" {...boardPointer(still, input)}>
      <rect width={100} height={100} fill={COLOURS.grund} />
      {cells}
    </svg>
  )
}

function OpenCell({ index, x, y, zahl, mine }: { index: number; x: number; y: number; zahl: number; mine: boolean }) {
  const t = CELL
  return (
    <g className={mine ? 'zelle offen mine' : 'zelle offen'} data-zelle={index}>
      <rect x={x} y={y} width={t} height={t} rx={0.09 * t} fill={COLOURS.offen} />
      <rect x={x} y={y} width={t} height={0.16 * t} rx={0.06 * t} fill="#000" opacity={0.08} />
      {mine ? (
        <circle cx={x + t / 2} cy={y + t / 2} r={0.26 * t} fill={COLOURS.dunkel} />
      ) : (
        zahl > 0 && (
          <text
            x={x + t / 2}
            y={y + t / 2}
            fill={COLOURS.zahlen[zahl - 1]}
            fontFamily="ui-monospace, Menlo, monospace"
            fontWeight={700}
            fontSize={0.62 * t}
            textAnchor="middle"
            dominantBaseline="central"
          >
            {zahl}
          </text>
        )
      )}
    </g>
  )
}

function ClosedCell({
  index,
  x,
  y,
  fahne,
  forgiven,
}: {
  index: number
  x: number
  y: number
  fahne: boolean
  forgiven: boolean
}) {
  const t = CELL
  const className = ['zelle', 'zu', fahne ? 'fahne' : '', forgiven ? 'verziehen' : ''].filter(Boolean).join(' ')
  return (
    <g className={className} data-zelle={index}>
      <rect x={x + 0.04 * t} y={y + 0.07 * t} width={t} height={t} rx={0.09 * t} fill="#000" opacity={0.12} />
      <rect x={x} y={y} width={t} height={t} rx={0.09 * t} fill={COLOURS.zu} />
      <rect x={x + 0.05 * t} y={y + 0.05 * t} width={0.9 * t} height={0.22 * t} rx={0.06 * t} fill="#fff" opacity={0.36} />
      <rect x={x + 0.05 * t} y={y + 0.78 * t} width={0.9 * t} height={0.15 * t} rx={0.05 * t} fill="#000" opacity={0.1} />
      {fahne && (
        <path
          d={`M ${x + 0.35 * t} ${y + 0.2 * t} v ${0.6 * t} M ${x + 0.35 * t} ${y + 0.22 * t} l ${0.34 * t} ${0.14 * t} l ${-0.34 * t} ${0.14 * t}`}
          fill="none"
          stroke={forgiven ? COLOURS.dunkel : COLOURS.fahne}
          strokeWidth={0.11 * t}
          strokeLinejoin="round"
          strokeLinecap="round"
        />
      )}
      {forgiven && (
        <rect
          x={x + 0.06 * t}
          y={y + 0.06 * t}
          width={0.88 * t}
          height={0.88 * t}
          rx={0.07 * t}
          fill="none"
          stroke={COLOURS.fahne}
          strokeWidth={0.09 * t}
        />
      )}
    </g>
  )
}
