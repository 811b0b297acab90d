// Where a square is drawn: the display cells of the board, counted from the top left, with
// either colour at the bottom.
import type { Side } from './stored'

/** The square of a display cell, with `bottom` the colour drawn at the bottom. */
export function squareOfCell(bottom: Side, row: number, column: number): string {
  return bottom === 'w' ? 'abcdefgh'[column]! + String(8 - row) : 'abcdefgh'[7 - column]! + String(row + 1)
}

/** The display cell of a square. */
export function cellOfSquare(bottom: Side, square: string): { row: number; column: number } {
  const file = square.charCodeAt(0) - 97
  const rank = Number(square[1])
  return bottom === 'w' ? { row: 8 - rank, column: file } : { row: rank - 1, column: 7 - file }
}
