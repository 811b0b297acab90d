// One press of the primary pointer button on the board, turned into at most one swipe.

import { SWIPE_THRESHOLD, swipeDirection, type Direction } from './directions'

export class SwipeTracker {
  private start: { x: number; y: number } | null = null
  private fired = false
  private swallowClick = false

  /** `threshold`: the travel in pixels on one axis that makes a press a swipe. */
  constructor(private readonly threshold: number = SWIPE_THRESHOLD) {}

  /** A press at a position in page coordinates. */
  press(x: number, y: number): void {
    this.start = { x, y }
    this.fired = false
    this.swallowClick = false
  }

  /** The swipe this move completes, or null: a press swipes at most once however far it travels. */
  move(x: number, y: number): Direction | null {
    if (this.start === null || this.fired) return null
    const direction = swipeDirection(x - this.start.x, y - this.start.y, this.threshold)
    if (direction !== null) this.fired = true
    return direction
  }

  /** Release or cancel: the press is forgotten. */
  release(): void {
    // The browser follows the release of a press with a click on the board. When that press was
    // a swipe the click belongs to the swipe, not to the board: the swipe that ends a game would
    // otherwise start the next one at once and the end screen would never be seen.
    this.swallowClick = this.fired
    this.start = null
    this.fired = false
  }

  /** True when a click on the board is a real click and not the tail of a swipe. */
  takeClick(): boolean {
    const real = !this.swallowClick
    this.swallowClick = false
    return real
  }
}
