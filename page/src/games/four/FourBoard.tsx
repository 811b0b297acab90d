// The standing board as one square vector drawing, 0 to 100 both ways: the tray, the plate with
// its slots and holes, the discs, and while a column is pressed its band and the landing ring.

import { boardPointer, type BoardInput } from '../../input/boardPointer'
import { DISC_R, GRID_X, PITCH, PLATE, cellCentre } from './geometry'
import { COLUMNS, ROWS, landingCell, type FourPosition } from './rules'

export const FOUR_COLOURS = {
  grund: '#EDE3CF',
  platte: '#818C9B',
  platteLicht: '#8E99A7',
  platteSchatten: '#727D8B',
  loch: '#5B6776',
  lochTief: '#4C5665',
  tablett: '#A3AEBB',
  tablettLicht: '#C3CCD7',
  tablettTief: '#6B7684',
  ich: '#CCA388',
  ichLicht: '#DCB79E',
  du: '#98B2C6',
  duLicht: '#B2C7D7',
} as const

/** An arc from (x, y) to the point `width` to the right, bowing upwards or downwards. */
function arc(x: number, y: number, radius: number, width: number, upwards: boolean): string {
  return `M${x} ${y}A${radius} ${radius} 0 0 ${upwards ? 1 : 0} ${x + width} ${y}`
}

export interface DiscProps {
  cx: number
  cy: number
  r: number
  wer: number
  opacity?: number
  zelle?: number
}

export function Disc({ cx, cy, r, wer, opacity = 1, zelle }: DiscProps) {
  const mine = wer === 1
  return (
    <g className="scheibe" data-zelle={zelle} data-wer={wer} opacity={opacity}>
      <circle cx={cx} cy={cy} r={r} fill={mine ? FOUR_COLOURS.ich : FOUR_COLOURS.du} />
      <path
        d={arc(cx - 0.82 * r, cy - 0.3 * r, 0.86 * r, 1.64 * r, true)}
        fill="none"
        stroke={mine ? FOUR_COLOURS.ichLicht : FOUR_COLOURS.duLicht}
        strokeWidth={0.26 * r}
        strokeLinecap="round"
      />
      <path
        d={arc(cx - r, cy + 0.12 * r, r, 2 * r, false)}
        fill="none"
        stroke="#000"
        strokeWidth={0.16 * r}
        strokeOpacity={0.13}
        strokeLinecap="round"
      />
    </g>
  )
}

function Hole({ cx, cy, r, zelle }: { cx: number; cy: number; r: number; zelle: number }) {
  return (
    <g className="loch" data-zelle={zelle}>
      <circle cx={cx} cy={cy} r={r} fill={FOUR_COLOURS.loch} />
      <path
        d={arc(cx - 0.72 * r, cy - 0.66 * r, 0.96 * r, 1.44 * r, true)}
        fill="none"
        stroke={FOUR_COLOURS.lochTief}
        strokeWidth={0.2 * r}
        strokeLinecap="round"
      />
    </g>
  )
}

export interface FourBoardProps {
  brett: FourPosition
  size: number
  /** The pressed column, shown as the preview; null when none. */
  gedrueckt: number | null
  /** A picture without input (the picker's thumbnail). */
  still: boolean
  input?: BoardInput
}

export function FourBoard({ brett, size, gedrueckt, still, input }: FourBoardProps) {
  const r = DISC_R
  const four = Array.isArray(brett.reihe) ? new Set(brett.reihe) : null
  const cells = []
  for (let row = 0; row < ROWS; row++) {
    for (let column = 0; column < COLUMNS; column++) {
      const index = row * COLUMNS + column
      const { cx, cy } = cellCentre(row, column)
      const wer = brett.felder[index]
      if (wer === 1 || wer === 2) {
        const opacity = four !== null && !four.has(index) ? 0.55 : 1
        cells.push(<Disc key={index} zelle={index} cx={cx} cy={cy} r={r} wer={wer} opacity={opacity} />)
      } else {
        cells.push(<Hole key={index} zelle={index} cx={cx} cy={cy} r={r} />)
      }
    }
  }
  const landing = gedrueckt === null ? null : landingCell(brett.felder, gedrueckt)
  const ring = landing === null ? null : cellCentre(Math.floor(landing / COLUMNS), landing % COLUMNS)

  return (
    <svg className="brett" width={size} height={size} viewBox="0 0 100 100" {...boardPointer(still, input)}>
      <rect width={100} height={100} fill={FOUR_COLOURS.grund} />
      <rect x={0} y={82} width={100} height={16} rx={2} fill={FOUR_COLOURS.tablett} />
      <rect x={0} y={82} width={100} height={2.6} fill={FOUR_COLOURS.tablettTief} />
      <rect x={0} y={95.4} width={100} height={2.6} rx={1.2} fill={FOUR_COLOURS.tablettLicht} />
      <rect {...PLATE} rx={2.4} fill={FOUR_COLOURS.platte} />
      <rect x={PLATE.x} y={PLATE.y} width={PLATE.width} height={1.6} rx={0.8} fill={FOUR_COLOURS.platteLicht} />
      {Array.from({ length: COLUMNS }, (_, c) => (
        <rect
          key={c}
          x={GRID_X + PITCH * c + PITCH * 0.22}
          y={1.6}
          width={PITCH * 0.56}
          height={2.6}
          rx={0.9}
          fill={FOUR_COLOURS.platteSchatten}
        />
      ))}
      {gedrueckt !== null && (
        <rect
          className="vorschau"
          data-spalte={gedrueckt}
          x={GRID_X + PITCH * gedrueckt}
          y={5}
          width={PITCH}
          height={76}
          fill="#fff"
          opacity={0.14}
        />
      )}
      {cells}
      {ring !== null && (
        <circle
          className="landung"
          data-zelle={landing!}
          cx={ring.cx}
          cy={ring.cy}
          r={0.84 * r}
          fill="none"
          stroke={FOUR_COLOURS.ich}
          strokeWidth={0.28 * r}
          strokeDasharray={`${0.5 * r} ${0.36 * r}`}
        />
      )}
    </svg>
  )
}
