// The breadth-first solver of Ausfahrt: the fewest moves that bring the red bar to the exit,
// within a budget of expanded layouts.
//
// It works on a compact form of the bars (line, length and position as small numbers). A layout's
// key holds each bar's position in three bits, bars 0 to 9 in one 32-bit word and the rest in a
// second. The frontiers hold integers only: a layout's key and its occupancy (two bit masks, one
// bit per cell). A bar's position is read from the key, and a successor's key and occupancy are the
// parent's with one bar's bits changed, so stepping through successors allocates nothing.

import { KeySet } from './keySet'
import { SIDE, position, type Bar } from './model'

export type SolveResult =
  | { art: 'gefunden'; laenge: number }
  | { art: 'aufgegeben' }
  | { art: 'unloesbar' }

// No more bars fit on the board: 36 cells, bars of at least 2.
export const MAX_BARS = 18

/** Bars in compact form; the generator builds its puzzles in one of these directly. */
export class CompactBars {
  count = 0
  /** 1 for a horizontal bar. */
  readonly across = new Uint8Array(MAX_BARS)
  /** The bar's fixed row (horizontal) or column (vertical). */
  readonly line = new Uint8Array(MAX_BARS)
  readonly length = new Uint8Array(MAX_BARS)
  readonly pos = new Uint8Array(MAX_BARS)

  push(across: boolean, line: number, length: number, pos: number): void {
    const i = this.count++
    this.across[i] = across ? 1 : 0
    this.line[i] = line
    this.length[i] = length
    this.pos[i] = pos
  }

  pop(): void {
    this.count--
  }
}

const seen = new KeySet()
// Per bar and place on its line (8 slots a bar): the bit of that cell in the board's two halves,
// rows 0 to 2 in the low half and rows 3 to 5 in the high one. A bar's cells are the OR of its
// cells' bits, kept per bar and position as well.
const cellLow = new Int32Array(MAX_BARS * 8)
const cellHigh = new Int32Array(MAX_BARS * 8)
const barLow = new Int32Array(MAX_BARS * 8)
const barHigh = new Int32Array(MAX_BARS * 8)

function layOut(bars: CompactBars): void {
  for (let i = 0; i < bars.count; i++) {
    for (let at = 0; at < SIDE; at++) {
      const row = bars.across[i] ? bars.line[i]! : at
      const column = bars.across[i] ? at : bars.line[i]!
      const bit = 1 << ((row % 3) * SIDE + column)
      cellLow[i * 8 + at] = row < 3 ? bit : 0
      cellHigh[i * 8 + at] = row < 3 ? 0 : bit
    }
    for (let p = 0; p + bars.length[i]! <= SIDE; p++) {
      let low = 0
      let high = 0
      for (let k = 0; k < bars.length[i]!; k++) {
        low |= cellLow[i * 8 + p + k]!
        high |= cellHigh[i * 8 + p + k]!
      }
      barLow[i * 8 + p] = low
      barHigh[i * 8 + p] = high
    }
  }
}
// Per layout: low word, high word, the bar whose move made it (-1 for the start), and its taken
// cells (low and high half), carried from parent to child so no layout rebuilds them.
const STRIDE = 5
let frontier: Int32Array = new Int32Array(4096 * STRIDE)
let next: Int32Array = new Int32Array(4096 * STRIDE)
const LOW_BARS = 10

const GIVEN_UP: SolveResult = { art: 'aufgegeben' }
const UNSOLVABLE: SolveResult = { art: 'unloesbar' }

/**
 * Solves the bars of `bars` (the red one at index `red`) expanding at most `budget` layouts
 * (Infinity for no limit).
 */
export function solveCompact(bars: CompactBars, red: number, budget: number): SolveResult {
  const n = bars.count
  const { length, pos } = bars
  if (pos[red]! + length[red]! === SIDE) return { art: 'gefunden', laenge: 0 }
  layOut(bars)

  let startLow = 0
  let startHigh = 0
  for (let i = 0; i < n; i++) {
    if (i < LOW_BARS) startLow |= pos[i]! << (3 * i)
    else startHigh |= pos[i]! << (3 * (i - LOW_BARS))
  }
  const redGoal = SIDE - length[red]!

  let startTakenLow = 0
  let startTakenHigh = 0
  for (let i = 0; i < n; i++) {
    startTakenLow |= barLow[i * 8 + pos[i]!]!
    startTakenHigh |= barHigh[i * 8 + pos[i]!]!
  }

  seen.clear()
  seen.add(startLow, startHigh)
  frontier[0] = startLow
  frontier[1] = startHigh
  frontier[2] = -1
  frontier[3] = startTakenLow
  frontier[4] = startTakenHigh
  let frontierSize = 1
  let depth = 0
  let expanded = 0

  while (frontierSize > 0) {
    depth++
    let nextSize = 0
    for (let f = 0; f < frontierSize * STRIDE; f += STRIDE) {
      if (++expanded > budget) return GIVEN_UP
      const low = frontier[f]!
      const high = frontier[f + 1]!
      const cameBy = frontier[f + 2]!
      const takenLow = frontier[f + 3]!
      const takenHigh = frontier[f + 4]!

      for (let i = 0; i < n; i++) {
        // Moving the bar that made this layout again only reaches its parent's other
        // successors (the other bars stand as they stood), which are all known already.
        if (i === cameBy) continue
        const inLow = i < LOW_BARS
        const shift = inLow ? 3 * i : 3 * (i - LOW_BARS)
        const p = ((inLow ? low : high) >>> shift) & 7
        const len = length[i]!
        const cells = i * 8
        // The taken cells without this bar; a successor adds the bar's cells at its new place.
        const otherLow = takenLow & ~barLow[cells + p]!
        const otherHigh = takenHigh & ~barHigh[cells + p]!
        // Backwards first, then forwards, one cell at a time until a taken cell.
        for (let q = p - 1; q >= 0 && ((takenLow & cellLow[cells + q]!) | (takenHigh & cellHigh[cells + q]!)) === 0; q--) {
          const moveLow = inLow ? low + ((q - p) << shift) : low
          const moveHigh = inLow ? high : high + ((q - p) << shift)
          if (!seen.add(moveLow, moveHigh)) continue
          if (nextSize * STRIDE === next.length) next = grown(next)
          const at = nextSize++ * STRIDE
          next[at] = moveLow
          next[at + 1] = moveHigh
          next[at + 2] = i
          next[at + 3] = otherLow | barLow[cells + q]!
          next[at + 4] = otherHigh | barHigh[cells + q]!
        }
        for (
          let q = p + 1;
          q + len <= SIDE && ((takenLow & cellLow[cells + q + len - 1]!) | (takenHigh & cellHigh[cells + q + len - 1]!)) === 0;
          q++
        ) {
          const moveLow = inLow ? low + ((q - p) << shift) : low
          const moveHigh = inLow ? high : high + ((q - p) << shift)
          if (!seen.add(moveLow, moveHigh)) continue
          // The layout it came from was unsolved, so only a move of the red bar can solve it.
          if (i === red && q === redGoal) return { art: 'gefunden', laenge: depth }
          if (nextSize * STRIDE === next.length) next = grown(next)
          const at = nextSize++ * STRIDE
          next[at] = moveLow
          next[at + 1] = moveHigh
          next[at + 2] = i
          next[at + 3] = otherLow | barLow[cells + q]!
          next[at + 4] = otherHigh | barHigh[cells + q]!
        }
      }
    }
    const swap = frontier
    frontier = next
    next = swap
    frontierSize = nextSize
  }
  return UNSOLVABLE
}

function grown(list: Int32Array): Int32Array {
  const bigger = new Int32Array(list.length * 2)
  bigger.set(list)
  return bigger
}

const scratch = new CompactBars()

/**
 * The fewest moves that solve the bars, expanding at most `budget` layouts (Infinity for no
 * limit). "unloesbar" also when the list has no red bar.
 */
export function solvePuzzle(bars: readonly Bar[], budget: number = Infinity): SolveResult {
  const red = bars.findIndex((bar) => bar.ich)
  if (red < 0) return UNSOLVABLE
  scratch.count = 0
  for (const bar of bars) {
    scratch.push(bar.waagerecht, bar.waagerecht ? bar.reihe : bar.spalte, bar.laenge, position(bar))
  }
  return solveCompact(scratch, red, budget)
}
