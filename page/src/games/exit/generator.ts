// Making puzzles: bars are added to an empty board one at a time, each chosen among a few random
// free placements for making the puzzle harder, until it needs the wanted number of moves. Every
// difficulty is measured with the solver under a small budget, and one puzzle generation may run
// the solver only so often, so a new puzzle never takes long.

import {
  EXIT_ROW,
  SIDE,
  numbered,
  startState,
  type Bar,
  type ExitState,
  type Puzzle,
  type RandomSource,
} from './model'
import { CompactBars, solveCompact, solvePuzzle } from './solver'

export const LOWEST_MINIMUM = 8
export const HIGHEST_MINIMUM = 20
export const STANDBY_MINIMUM = 4
export const SOLVES_PER_PUZZLE = 220
export const NODES_PER_SOLVE = 2500
const PLACEMENTS_PER_STEP = 6
const MOST_BARS = 15
const MOST_EQUAL_STEPS = 3
const LONG_BLOCKER_SHARE = 0.3

/** The solver runs one puzzle generation may still make. */
export interface SolveBudget {
  rest: number
}

/** An integer in [0, n), even for a source that answers a number just below 1. */
export function randomIndex(random: RandomSource, n: number): number {
  return Math.min(n - 1, Math.floor(random() * n))
}

/** Shuffles the first `count` entries of the list in place. */
export function shuffle<T>(list: { [index: number]: T; length: number }, random: RandomSource, count = list.length): void {
  for (let i = count - 1; i >= 1; i--) {
    const j = randomIndex(random, i + 1)
    const kept = list[i]!
    list[i] = list[j]!
    list[j] = kept
  }
}

/** The puzzle's fewest moves under the generator's node budget; spends one solver run. */
export function budgetedMinimum(bars: readonly Bar[], budget: SolveBudget): number | null {
  if (budget.rest <= 0) return null
  budget.rest--
  const result = solvePuzzle(numbered(bars), NODES_PER_SOLVE)
  return result.art === 'gefunden' ? result.laenge : null
}

// The board under construction: its bars in compact form (the red one first) and its taken cells
// as one bit per cell (row × 6 + column; 36 bits do not fit a 32-bit integer, so two halves).
const board = new CompactBars()
let takenLow = 0 // rows 0 to 2
let takenHigh = 0 // rows 3 to 5

// A placement packed as one number: across (1 bit), length, line and position.
const pack = (across: number, length: number, line: number, pos: number) =>
  (across << 12) | (length << 8) | (line << 4) | pos
const placements = new Int32Array(2 * 2 * SIDE * SIDE)

function cellTaken(row: number, column: number): boolean {
  const bit = (row % 3) * SIDE + column
  return (((row < 3 ? takenLow : takenHigh) >>> bit) & 1) === 1
}

function markCell(row: number, column: number, on: boolean): void {
  const bit = 1 << ((row % 3) * SIDE + column)
  if (row < 3) takenLow = on ? takenLow | bit : takenLow & ~bit
  else takenHigh = on ? takenHigh | bit : takenHigh & ~bit
}

function markBar(across: number, line: number, length: number, pos: number, on: boolean): void {
  for (let k = 0; k < length; k++) {
    if (across) markCell(line, pos + k, on)
    else markCell(pos + k, line, on)
  }
}

function barFree(across: number, line: number, length: number, pos: number): boolean {
  for (let k = 0; k < length; k++) {
    if (across ? cellTaken(line, pos + k) : cellTaken(pos + k, line)) return false
  }
  return true
}

function place(code: number): void {
  const across = code >> 12
  const length = (code >> 8) & 15
  const line = (code >> 4) & 15
  const pos = code & 15
  board.push(across === 1, line, length, pos)
  markBar(across, line, length, pos, true)
}

function measure(budget: SolveBudget): number | null {
  if (budget.rest <= 0) return null
  budget.rest--
  const result = solveCompact(board, 0, NODES_PER_SOLVE)
  return result.art === 'gefunden' ? result.laenge : null
}

// Every free placement in a fixed order: horizontal before vertical, length 2 before 3, then the
// row or column, then the position; never a horizontal bar in the exit row beside the red one.
function listFreePlacements(): number {
  let count = 0
  for (let across = 1; across >= 0; across--) {
    for (let length = 2; length <= 3; length++) {
      for (let line = 0; line < SIDE; line++) {
        if (across && line === EXIT_ROW) continue
        for (let pos = 0; pos <= SIDE - length; pos++) {
          if (barFree(across, line, length, pos)) placements[count++] = pack(across, length, line, pos)
        }
      }
    }
  }
  return count
}

function puzzleOfBoard(minimum: number): Puzzle {
  const bars: Omit<Bar, 'id'>[] = []
  for (let i = 0; i < board.count; i++) {
    const across = board.across[i] === 1
    const line = board.line[i]!
    const pos = board.pos[i]!
    bars.push({
      reihe: across ? line : pos,
      spalte: across ? pos : line,
      laenge: board.length[i]!,
      waagerecht: across,
      ich: i === 0,
    })
  }
  return { balken: numbered(bars), minimum }
}

/** One puzzle built up towards a random difficulty, or null when its first layout fails. */
export function generateCandidate(random: RandomSource, budget: SolveBudget): Puzzle | null {
  board.count = 0
  takenLow = 0
  takenHigh = 0
  const target = LOWEST_MINIMUM + randomIndex(random, 7)
  const redColumn = randomIndex(random, 3)
  place(pack(1, 2, EXIT_ROW, redColumn))

  // Two blockers standing across the exit row, right of the red bar.
  const columns: number[] = []
  for (let column = redColumn + 2; column < SIDE; column++) columns.push(column)
  shuffle(columns, random)
  let blockers = 0
  for (const column of columns) {
    if (blockers === 2) break
    const length = random() < LONG_BLOCKER_SHARE ? 3 : 2
    const tops: number[] = []
    for (let top = EXIT_ROW - length + 1; top <= EXIT_ROW; top++) {
      if (barFree(0, column, length, top)) tops.push(top)
    }
    if (tops.length === 0) continue
    place(pack(0, length, column, tops[randomIndex(random, tops.length)]!))
    blockers++
  }

  const first = measure(budget)
  if (first === null) return null
  let minimum = first

  let equalSteps = 0
  while (minimum < target && board.count < MOST_BARS && budget.rest > 0) {
    const found = listFreePlacements()
    shuffle(placements, random, found)
    const tried = Math.min(found, PLACEMENTS_PER_STEP)
    if (tried === 0) break
    let best = -1
    let bestMinimum = minimum
    let equal = -1
    for (let k = 0; k < tried && budget.rest > 0; k++) {
      const code = placements[k]!
      board.push(code >> 12 === 1, (code >> 4) & 15, (code >> 8) & 15, code & 15)
      const r = measure(budget)
      board.pop()
      if (r === null || r > HIGHEST_MINIMUM) continue
      if (r > bestMinimum) {
        best = code
        bestMinimum = r
      } else if (r === minimum && equal < 0) {
        equal = code
      }
    }
    if (best >= 0) {
      place(best)
      minimum = bestMinimum
    } else if (equal >= 0 && equalSteps < MOST_EQUAL_STEPS) {
      place(equal)
      equalSteps++
    } else {
      break
    }
  }
  return puzzleOfBoard(minimum)
}

/** The fixed puzzle for when the generator finds nothing usable: nine bars, ten moves. */
const FALLBACK_BARS: readonly Omit<Bar, 'id'>[] = [
  { reihe: 2, spalte: 0, laenge: 2, waagerecht: true, ich: true },
  { reihe: 1, spalte: 4, laenge: 2, waagerecht: false, ich: false },
  { reihe: 0, spalte: 5, laenge: 3, waagerecht: false, ich: false },
  { reihe: 2, spalte: 2, laenge: 2, waagerecht: false, ich: false },
  { reihe: 0, spalte: 3, laenge: 3, waagerecht: false, ich: false },
  { reihe: 4, spalte: 2, laenge: 3, waagerecht: true, ich: false },
  { reihe: 3, spalte: 3, laenge: 3, waagerecht: true, ich: false },
  { reihe: 3, spalte: 0, laenge: 3, waagerecht: false, ich: false },
  { reihe: 5, spalte: 2, laenge: 3, waagerecht: true, ich: false },
]

export function fallbackPuzzle(): ExitState {
  const balken = numbered(FALLBACK_BARS)
  const result = solvePuzzle(balken)
  return startState({ balken, minimum: result.art === 'gefunden' ? result.laenge : 0 })
}

/** A fresh puzzle, ready to play; the fixed one when the solver budget finds nothing usable. */
export function newPuzzle(random: RandomSource): ExitState {
  const budget: SolveBudget = { rest: SOLVES_PER_PUZZLE }
  let standBy: Puzzle | null = null
  while (budget.rest > 0) {
    const candidate = generateCandidate(random, budget)
    if (candidate === null) continue
    if (candidate.minimum >= LOWEST_MINIMUM && candidate.minimum <= HIGHEST_MINIMUM) {
      return startState(candidate)
    }
    if (candidate.minimum >= STANDBY_MINIMUM && (standBy === null || candidate.minimum > standBy.minimum)) {
      standBy = candidate
    }
  }
  return standBy !== null ? startState(standBy) : fallbackPuzzle()
}
