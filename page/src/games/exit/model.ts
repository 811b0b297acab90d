// The board of Ausfahrt and the player's moves on it, as pure functions: every operation answers
// a new state (or null) and never changes its argument.
//
// The board has 6 × 6 cells, rows 0 to 5 from the top, columns 0 to 5 from the left. Bars of
// length 2 or 3 lie horizontally or vertically and slide only along their own line. The red bar
// lies in row 2 and leaves through the exit in the right wall.

/** A source of random numbers in [0, 1), such as Math.random. */
export type RandomSource = () => number

export interface Bar {
  /** Row of the bar's top cell. */
  reihe: number
  /** Column of the bar's left cell. */
  spalte: number
  /** Number of cells, 2 or 3. */
  laenge: number
  waagerecht: boolean
  /** True for the red bar. */
  ich: boolean
  /** 1, 2, 3, ... in list order; the red bar comes first. */
  id: number
}

export interface Puzzle {
  balken: Bar[]
  /** The fewest moves that solve it. */
  minimum: number
}

export interface ExitState {
  balken: Bar[]
  minimum: number
  zuege: number
  fertig: boolean
  /** The layouts before each move, oldest first. */
  verlauf: Bar[][]
  summary?: string
}

export interface MoveRange {
  /** Cells the bar can slide backwards (left or up), as a number <= 0. */
  min: number
  /** Cells the bar can slide forwards (right or down), >= 0. */
  max: number
}

export const SIDE = 6
export const EXIT_ROW = 2
export const HISTORY_LIMIT = 200

/** The bar's position on its own line: its column when horizontal, its row when vertical. */
export function position(bar: Bar): number {
  return bar.waagerecht ? bar.spalte : bar.reihe
}

/** True when the red bar's right end touches the right wall. */
export function isSolved(bars: readonly Bar[]): boolean {
  const red = bars.find((bar) => bar.ich)
  return red !== undefined && red.spalte + red.laenge === SIDE
}

/** The cell indices (row × 6 + column) a bar covers. */
export function cellsOf(bar: Bar): number[] {
  const cells: number[] = []
  for (let k = 0; k < bar.laenge; k++) {
    const row = bar.waagerecht ? bar.reihe : bar.reihe + k
    const column = bar.waagerecht ? bar.spalte + k : bar.spalte
    cells.push(row * SIDE + column)
  }
  return cells
}

/** The first bar in list order that covers the cell, or undefined. */
export function barAt(bars: readonly Bar[], row: number, column: number): Bar | undefined {
  return bars.find((bar) => cellsOf(bar).includes(row * SIDE + column))
}

function occupancy(bars: readonly Bar[]): boolean[] {
  const taken = new Array<boolean>(SIDE * SIDE).fill(false)
  for (const bar of bars) for (const cell of cellsOf(bar)) taken[cell] = true
  return taken
}

/** How far the bar with this id can slide; (0, 0) in a solved state or for an unknown id. */
export function moveRange(state: ExitState, id: number): MoveRange {
  const bar = state.balken.find((b) => b.id === id)
  if (state.fertig || bar === undefined) return { min: 0, max: 0 }
  const taken = occupancy(state.balken)
  const cellOnLine = (at: number) =>
    bar.waagerecht ? bar.reihe * SIDE + at : at * SIDE + bar.spalte
  const p = position(bar)
  let min = 0
  while (p + min - 1 >= 0 && !taken[cellOnLine(p + min - 1)]) min--
  let max = 0
  while (p + max + bar.laenge < SIDE && !taken[cellOnLine(p + max + bar.laenge)]) max++
  return { min, max }
}

/** The state after sliding the bar by d cells (negative: left or up), or null for no move. */
export function moveBar(state: ExitState, id: number, d: number): ExitState | null {
  if (state.fertig || d === 0 || !Number.isInteger(d)) return null
  const index = state.balken.findIndex((b) => b.id === id)
  if (index < 0) return null
  const { min, max } = moveRange(state, id)
  if (d < min || d > max) return null
  const old = state.balken[index]!
  const moved = old.waagerecht ? { ...old, spalte: old.spalte + d } : { ...old, reihe: old.reihe + d }
  const balken = state.balken.map((bar, i) => (i === index ? moved : bar))
  const verlauf = [...state.verlauf, state.balken]
  return {
    ...state,
    balken,
    verlauf: verlauf.length > HISTORY_LIMIT ? verlauf.slice(-HISTORY_LIMIT) : verlauf,
    zuege: state.zuege + 1,
    fertig: isSolved(balken),
  }
}

/** The state before the last move, or null when there is none to take back. */
export function undoMove(state: ExitState): ExitState | null {
  const balken = state.verlauf.at(-1)
  if (balken === undefined) return null
  return {
    ...state,
    balken,
    verlauf: state.verlauf.slice(0, -1),
    zuege: Math.max(0, state.zuege - 1),
    fertig: isSolved(balken),
  }
}

/** A puzzle ready to play: no moves yet, nothing to take back. */
export function startState(puzzle: Puzzle): ExitState {
  return { balken: puzzle.balken, minimum: puzzle.minimum, zuege: 0, fertig: false, verlauf: [] }
}

/** Bars numbered 1, 2, ... in list order. */
export function numbered(bars: readonly Omit<Bar, 'id'>[]): Bar[] {
  return bars.map((bar, i) => ({ ...bar, id: i + 1 }))
}
