// Where the cells and tiles of a 2048 board go, for a board of a given side.

export interface Layout2048 {
  gap: number
  cell: number
  /** Left edge of each column, which is also the top edge of the row of the same number. */
  edges: number[]
}

export function boardLayout2048(side: number): Layout2048 {
  // Math.round rounds halves up for the positive sides a board has.
  const gap = Math.max(3, Math.round(side / 44))
  const cell = (side - 5 * gap) / 4
  const edges = [0, 1, 2, 3].map((k) => gap + k * (cell + gap))
  return { gap, cell, edges }
}

/** Font size of a tile's number: long numbers get smaller figures so they fit. */
export function tileFontSize(value: number, cell: number): number {
  const digits = String(value).length
  if (digits <= 2) return cell * 0.44
  if (digits === 3) return cell * 0.36
  // Six figures at 0.3 are wider than the tile in a monospace face (0.6 em a figure).
  if (digits >= 6) return cell * 0.25
  return cell * 0.3
}

/** The colour key of a tile; values past 8192 all share one colour. */
export function tileColourKey(value: number): string {
  return value > 8192 ? 'max' : String(value)
}
