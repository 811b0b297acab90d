// Where things lie on the board drawing, in units of its 100 × 100 view box.

import { COLUMNS } from './rules'

/** The distance from one cell's centre to the next. */
export const PITCH = 11.4
/** The plate that holds the cells. */
export const PLATE = { x: 3, y: 2, width: 94, height: 80 }
/** The top left corner of the cell grid. */
export const GRID_X = PLATE.x + (PLATE.width - COLUMNS * PITCH) / 2
export const GRID_Y = PLATE.y + 7
/** The radius of a disc. */
export const DISC_R = PITCH * 0.36

export function cellCentre(row: number, column: number): { cx: number; cy: number } {
  return { cx: GRID_X + PITCH * column + PITCH / 2, cy: GRID_Y + PITCH * row + PITCH / 2 }
}

/**
 * The column under a pointer at the screen position x over a drawing whose rectangle on screen
 * starts at `left` and is `width` wide, or null beside every column. Height does not matter.
 */
export function columnAt(rect: { left: number; width: number }, x: number): number | null {
  if (!(rect.width > 0)) return null
  const u = ((x - rect.left) / rect.width) * 100
  const column = Math.floor((u - GRID_X) / PITCH)
  return column >= 0 && column < COLUMNS ? column : null
}
