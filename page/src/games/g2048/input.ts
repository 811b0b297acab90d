// Turning keys and pointer travel into move directions.

import type { Direction } from './rules'

const KEY_DIRECTIONS = new Map<string, Direction>([
  ['ArrowUp', 'up'],
  ['ArrowDown', 'down'],
  ['ArrowLeft', 'left'],
  ['ArrowRight', 'right'],
  ['up', 'up'],
  ['down', 'down'],
  ['left', 'left'],
  ['right', 'right'],
])

/** The direction for a key name (browser keys or the host's names), or null. */
export function keyDirection(key: unknown): Direction | null {
  return typeof key === 'string' ? (KEY_DIRECTIONS.get(key) ?? null) : null
}

/** How far the pointer must travel on one axis before a press becomes a swipe. */
export const SWIPE_THRESHOLD = 24

/**
 * The swipe for a pointer travel of (dx, dy), or null while it is still too
 * short. The longer axis wins; a tie counts as vertical.
 */
export function swipeDirection(dx: number, dy: number): Direction | null {
  if (Math.abs(dx) < SWIPE_THRESHOLD && Math.abs(dy) < SWIPE_THRESHOLD) return null
  if (Math.abs(dx) > Math.abs(dy)) return dx > 0 ? 'right' : 'left'
  return dy > 0 ? 'down' : 'up'
}
