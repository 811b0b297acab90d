// Small boards the Ausfahrt tests share.

import { numbered, type Bar, type ExitState } from '../model'

export { numbered }

type Placement = Omit<Bar, 'id'>

export const across = (reihe: number, spalte: number, laenge = 2, ich = false): Placement => ({
  reihe,
  spalte,
  laenge,
  waagerecht: true,
  ich,
})
export const upright = (reihe: number, spalte: number, laenge = 2): Placement => ({
  reihe,
  spalte,
  laenge,
  waagerecht: false,
  ich: false,
})
export const red = (spalte: number) => across(2, spalte, 2, true)

export const playing = (bars: Placement[], extra: Partial<ExitState> = {}): ExitState => ({
  balken: numbered(bars),
  minimum: 0,
  zuege: 0,
  fertig: false,
  verlauf: [],
  ...extra,
})

/**
 * The fixed puzzle, drawn (bar ids; "." free):
 *
 *     . . . 5 . 3
 *     . . . 5 2 3
 *     1 1 4 5 2 3
 *     8 . 4 7 7 7
 *     8 . 6 6 6 .
 *     8 . 9 9 9 .
 */
export const FALLBACK: Placement[] = [
  red(0),
  upright(1, 4),
  upright(0, 5, 3),
  upright(2, 2),
  upright(0, 3, 3),
  across(4, 2, 3),
  across(3, 3, 3),
  upright(3, 0, 3),
  across(5, 2, 3),
]

/** The fixed puzzle's ten moves to the exit, as (bar id, cells). */
export const FALLBACK_SOLUTION: [number, number][] = [
  [2, -1],
  [4, -2],
  [1, 1],
  [8, -3],
  [6, -2],
  [7, -3],
  [3, 3],
  [9, -2],
  [5, 3],
  [1, 3],
]

/** Freezes a value and everything in it, so a test sees any change made to it. */
export function deepFreeze<T>(value: T): T {
  if (typeof value === 'object' && value !== null) {
    for (const inner of Object.values(value)) deepFreeze(inner)
    Object.freeze(value)
  }
  return value
}
