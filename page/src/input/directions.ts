// Turning keys and pointer travel into move directions: shared by every game that moves by
// direction (keys, the host's arrow keys, swipes).

export type Direction = 'up' | 'down' | 'left' | 'right'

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

/** How far the pointer must travel on one axis before a press becomes a swipe (2048's distance). */
export const SWIPE_THRESHOLD = 24

/** True once a pointer travel of (dx, dy) reaches `threshold` pixels on either axis. */
export function swipeReached(dx: number, dy: number, threshold: number = SWIPE_THRESHOLD): boolean {
  return Math.abs(dx) >= threshold || Math.abs(dy) >= threshold
}

/**
 * The swipe for a pointer travel of (dx, dy), or null while it is still too
 * short. The longer axis wins; a tie counts as vertical.
 */
export function swipeDirection(
  dx: number,
  dy: number,
  threshold: number = SWIPE_THRESHOLD,
): Direction | null {
  if (!swipeReached(dx, dy, threshold)) return null
  if (Math.abs(dx) > Math.abs(dy)) return dx > 0 ? 'right' : 'left'
  return dy > 0 ? 'down' : 'up'
}
