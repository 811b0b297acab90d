// One press on the mine field: a tap opens the pressed cell when it is released over that same
// cell; moving 14 pixels on either axis first makes it a swipe that toggles the cell's flag once.

import { swipeReached } from '../../input/directions'

/** Travel in CSS pixels on either axis that turns a press into a swipe. */
export const FLAG_SWIPE = 14

interface Press {
  index: number
  x: number
  y: number
  gewischt: boolean
}

export class FieldPress {
  private press: Press | null = null

  /** A press on cell `index` at (x, y). */
  down(index: number, x: number, y: number): void {
    this.press = { index, x, y, gewischt: false }
  }

  /** The cell whose flag this move toggles, or null: a press swipes at most once. */
  move(x: number, y: number): number | null {
    const press = this.press
    if (press === null || press.gewischt) return null
    if (!swipeReached(x - press.x, y - press.y, FLAG_SWIPE)) return null
    press.gewischt = true
    return press.index
  }

  /** Release or cancel over cell `under` (null: off the field): the cell to open, or null. */
  up(under: number | null): number | null {
    const press = this.press
    this.press = null
    if (press === null || press.gewischt || under !== press.index) return null
    return press.index
  }
}
