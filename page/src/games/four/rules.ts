// The rules of Vier gewinnt as pure functions of a state: where a disc lands, what a drop makes of
// the game, and the four that won it. The board stands upright: 7 columns, 6 rows, index
// row × 7 + column with row 0 at the top.

export const COLUMNS = 7
export const ROWS = 6
export const CELLS = COLUMNS * ROWS

/** 1 the player, 2 the computer. */
export type Side = 1 | 2
export const PLAYER: Side = 1
export const COMPUTER: Side = 2

export const LEVELS = ['leicht', 'mittel', 'schwer'] as const
export type Level = (typeof LEVELS)[number]
export const DEFAULT_LEVEL: Level = 'mittel'

/** `ende`: 0 running, 1 the player won, 2 the computer won, 3 drawn. */
export const RUNNING = 0
export const DRAWN = 3

/** The board and whose turn it is, as a drop leaves it (the caller adds the level). */
export interface FourPosition {
  felder: number[]
  amZug: number
  ende: number
  /** Index of the last dropped disc; absent in a new game. */
  letzte?: number
  /** The winning four; present only when a win ended the game. */
  reihe?: number[]
}

/** The game's state as the page keeps it and the host stores it under "vier". */
export interface FourState extends FourPosition {
  stufe: string
  summary?: string
}

/** A source of random numbers in [0, 1), such as Math.random. */
export type RandomSource = () => number

export function newFour(amZug: Side, stufe: string): FourState {
  return { felder: new Array<number>(CELLS).fill(0), amZug, ende: RUNNING, stufe }
}

/** The level of a state: its `stufe` when that is one of the three names, else "mittel". */
export function levelOf(state: { stufe?: unknown }): Level {
  return (LEVELS as readonly unknown[]).includes(state.stufe) ? (state.stufe as Level) : DEFAULT_LEVEL
}

const isEmpty = (value: number | undefined) => value === 0

/** The lowest empty cell of a column, or null for a full column or one that is no column 0 to 6. */
export function landingCell(felder: readonly number[], column: number): number | null {
  if (!Number.isInteger(column) || column < 0 || column >= COLUMNS) return null
  for (let row = ROWS - 1; row >= 0; row--) {
    const index = row * COLUMNS + column
    if (isEmpty(felder[index])) return index
  }
  return null
}

/**
 * The side to move drops a disc into a column. Null when the game is over or the column takes no
 * disc. A four made with the last empty cell is a win, not a draw.
 */
export function dropDisc(state: FourPosition, column: number): FourPosition | null {
  if (state.ende !== RUNNING) return null
  const cell = landingCell(state.felder, column)
  if (cell === null) return null
  const side = state.amZug
  const felder = state.felder.slice()
  felder[cell] = side
  const reihe = winningFour(felder, cell)
  const ende = reihe !== null ? side : felder.some(isEmpty) ? RUNNING : DRAWN
  const next: FourPosition = { felder, amZug: 3 - side, ende, letzte: cell }
  if (reihe !== null) next.reihe = reihe
  return next
}

// Row and column steps of the four line directions, in the order they are tried.
const DIRECTIONS: readonly (readonly [number, number])[] = [
  [0, 1], // horizontal
  [1, 0], // vertical
  [1, 1], // diagonal down to the right
  [1, -1], // diagonal down to the left
]

const onBoard = (row: number, column: number) =>
  row >= 0 && row < ROWS && column >= 0 && column < COLUMNS

/**
 * The four cells that win through an occupied cell, or null. Each direction collects the unbroken
 * line of equal discs through the cell; in a longer line the four start at the cell itself when
 * at least three cells follow it, else they are the last four of the line.
 */
export function winningFour(felder: readonly number[], index: number): number[] | null {
  const value = felder[index]
  const row = Math.floor(index / COLUMNS)
  const column = index % COLUMNS
  for (const [dr, dc] of DIRECTIONS) {
    const line = [index]
    for (let r = row - dr, c = column - dc; onBoard(r, c) && felder[r * COLUMNS + c] === value; r -= dr, c -= dc) {
      line.unshift(r * COLUMNS + c)
    }
    for (let r = row + dr, c = column + dc; onBoard(r, c) && felder[r * COLUMNS + c] === value; r += dr, c += dc) {
      line.push(r * COLUMNS + c)
    }
    if (line.length >= 4) {
      const start = Math.min(line.indexOf(index), line.length - 4)
      return line.slice(start, start + 4)
    }
  }
  return null
}

/** True while no disc lies on the board (the setup bar shows then). */
export function boardEmpty(felder: readonly number[]): boolean {
  return felder.every(isEmpty)
}
