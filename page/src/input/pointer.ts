// Pointer helpers the page shares (the boards, the title bar): holding the pointer from press to
// release, and finding the grid cell under a pointer position from the board's rectangle on screen.

/** The part of a pointer event these helpers read. */
export interface PointerLike {
  button: number
  pointerId: number
  currentTarget: {
    setPointerCapture(id: number): void
    hasPointerCapture(id: number): boolean
    releasePointerCapture(id: number): void
  }
}

/** True for a press of the primary button (a touch or pen contact counts as primary too). */
export function isPrimaryPress(event: Pick<PointerLike, 'button'>): boolean {
  return event.button === 0
}

/**
 * What a pointermove says of the primary button. While another button is held, a press or a
 * release of the primary button fires no pointerdown or pointerup: it comes as a pointermove whose
 * `button` is 0 (a plain move has -1), with the primary bit of `buttons` set for the press and
 * clear for the release. A press is a press, whichever buttons the pointer holds besides.
 */
export function chordedPrimary(event: { button: number; buttons: number }): 'press' | 'release' | null {
  if (event.button !== 0) return null
  return (event.buttons & 1) !== 0 ? 'press' : 'release'
}

/** Keeps the pointer on the pressed element until it is released, wherever it goes meanwhile. */
export function capturePointer(event: PointerLike): void {
  event.currentTarget.setPointerCapture(event.pointerId)
}

/** Lets the pointer go again; safe to call when the element does not hold it. */
export function releasePointer(event: PointerLike): void {
  if (event.currentTarget.hasPointerCapture(event.pointerId)) {
    event.currentTarget.releasePointerCapture(event.pointerId)
  }
}

/** A rectangle on screen, as getBoundingClientRect gives it. */
export interface ScreenRect {
  left: number
  top: number
  width: number
  height: number
}

export interface GridCell {
  column: number
  row: number
}

/**
 * The cell of a `columns` × `rows` grid drawn over `rect` that holds the point (x, y), or null
 * when the point lies outside. The left and top edges belong to the grid, the right and bottom
 * edges do not: column = floor((x − left) / width × columns).
 */
export function cellAt(
  rect: ScreenRect,
  x: number,
  y: number,
  columns: number,
  rows: number = columns,
): GridCell | null {
  const u = x - rect.left
  const v = y - rect.top
  if (!(rect.width > 0 && rect.height > 0)) return null
  if (u < 0 || v < 0 || u >= rect.width || v >= rect.height) return null
  const column = Math.floor((u / rect.width) * columns)
  const row = Math.floor((v / rect.height) * rows)
  if (column < 0 || column >= columns || row < 0 || row >= rows) return null
  return { column, row }
}
