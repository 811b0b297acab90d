// The piece artwork: each piece drawn in a 90 × 90 design box, outline under body, a detail
// line and a highlight on top.
import type { ReactElement } from 'react'

export type PieceLetter = 'k' | 'q' | 'r' | 'b' | 'n' | 'p'

interface Artwork {
  paths: string[]
  circles: [number, number, number][]
  highlight: string
}

const BASE = 'M27 68h36l8 12H19z'

export const ARTWORK: Readonly<Record<PieceLetter, Artwork>> = {
  k: {
    paths: [
      'M39 5h12v6h7v8h-7v5h-12v-5h-7v-8h7z',
      'M45 24c-10 0-17 5-17 10 0 4 3 7 8 9h18c5-2 8-5 8-9 0-5-7-10-17-10z',
      'M28 43h34l-2 7H30z',
      'M31 50c0 9-4 14-8 18h44c-4-4-8-9-8-18z',
      BASE,
    ],
    circles: [],
    highlight: 'M34 50c-1 6-2 12-5 17',
  },
  q: {
    paths: [
      'M21 24l7 21h34l7-21-13 10-6-17-5 14-5-14-6 17z',
      'M28 43h34l-2 7H30z',
      'M30 50c0 9-4 14-8 18h46c-4-4-8-9-8-18z',
      BASE,
    ],
    circles: [
      [21, 21.5, 4.4],
      [33, 14.5, 4.4],
      [45, 11.7, 4.8],
      [57, 14.5, 4.4],
      [69, 21.5, 4.4],
    ],
    highlight: 'M33 50c-1 6-2 12-5 17',
  },
  r: {
    paths: ['M21 16h10v6h5v-6h8v6h5v-6h5v6h5v-6h10v18H21z', 'M28 34h34l-3 6H31z', 'M31 40h28l-2 28H33z', BASE],
    circles: [],
    highlight: 'M35 42c0 8 0 17-1 25',
  },
  b: {
    paths: [
      'M45 21c-12 8-17 17-17 24 0 5 7 9 17 9s17-4 17-9c0-7-5-16-17-24z',
      'M27 54h36l-3 7H30z',
      'M30 61c0 3-3 5-6 7h42c-3-2-6-4-6-7z',
      'M21 68h48l9 12H12z',
    ],
    circles: [[45, 16, 5]],
    highlight: 'M36 24c-4 7-5 15-5 22',
  },
  n: {
    paths: [
      'M45 11l3 7c9 1 17 8 20 19 3 11 3 22 3 31H26c0-10 4-19 11-26-5 4-11 6-15 6-4 0-6-3-5-7 2-9 10-16 17-21 3-2 6-5 7-9z',
      BASE,
    ],
    circles: [],
    highlight: 'M37 30c-4 5-7 12-8 19',
  },
  p: {
    paths: ['M33 39h24l-3 6H36z', 'M36 45c0 12-4 18-9 23h36c-5-5-9-11-9-23z', BASE],
    circles: [[45, 28.5, 10]],
    highlight: 'M36 20c-3 5-4 11-4 17',
  },
}

export const KOERPER = { w: '#F7EFE0', b: '#1A1712' } as const
const OUTLINE = { w: '#1A1712', b: '#4A3E30' } as const
const HIGHLIGHT = { w: '#FFFFFF', b: '#665A4C' } as const
const HIGHLIGHT_OPACITY = { w: 0.6, b: 0.42 } as const

export interface FigurProps {
  art: PieceLetter
  farbe: 'w' | 'b'
  x: number
  y: number
  c: number
  gedimmt?: boolean
}

function shapes(art: Artwork, paint: { fill?: string; stroke?: string; strokeWidth?: number }): ReactElement[] {
  const common = {
    fill: paint.fill ?? 'none',
    stroke: paint.stroke,
    strokeWidth: paint.strokeWidth,
    strokeLinejoin: paint.stroke ? ('round' as const) : undefined,
    strokeLinecap: paint.stroke ? ('round' as const) : undefined,
  }
  return [
    ...art.paths.map((d, i) => <path key={`p${i}`} d={d} {...common} />),
    ...art.circles.map(([cx, cy, r], i) => <circle key={`c${i}`} cx={cx} cy={cy} r={r} {...common} />),
  ]
}

export function Figur({ art, farbe, x, y, c, gedimmt = false }: FigurProps) {
  const artwork = ARTWORK[art]
  const outline = OUTLINE[farbe]
  const scale = (c / 90) * 0.94
  return (
    <g
      className="figur"
      data-art={art}
      data-farbe={farbe}
      transform={`translate(${x + 0.03 * c} ${y + 0.03 * c}) scale(${scale})`}
      opacity={gedimmt ? 0.55 : 1}
    >
      <g>{shapes(artwork, { stroke: outline, strokeWidth: 7 })}</g>
      <g>{shapes(artwork, { fill: KOERPER[farbe] })}</g>
      {art === 'b' && <path d="M45 28v12" stroke={outline} strokeWidth={3.5} strokeLinecap="round" fill="none" />}
      {art === 'n' && <circle cx={39} cy={28} r={2.6} fill={outline} />}
      <path
        d={artwork.highlight}
        stroke={HIGHLIGHT[farbe]}
        strokeWidth={3}
        strokeLinecap="round"
        fill="none"
        opacity={HIGHLIGHT_OPACITY[farbe]}
      />
    </g>
  )
}
