// How far a dragged bar follows the pointer: by whole cells, one once the pointer has gone 0.6 of
// a cell, two at 1.6 cells and so on, never beyond the room it has.

import type { MoveRange } from './model'

/** Whole cells for a pointer movement of `cells` cells along the bar's line. */
export function wholeCells(cells: number): number {
  const whole = Math.sign(cells) * Math.floor(Math.abs(cells) + 0.4)
  return whole === 0 ? 0 : whole // never -0
}

/** The offset of the drag preview: the whole cells, kept within the bar's range. */
export function previewOffset(cells: number, range: MoveRange): number {
  const whole = wholeCells(cells)
  return Math.min(range.max, Math.max(range.min, whole))
}
