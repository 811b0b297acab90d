// The side of the square game field for a window's inner size in CSS pixels: the space left
// beside the 16 px margins (32) and under title bar, status bar and three margins (128),
// rounded down to a multiple of 8 so that the games' grids divide it evenly.
export function fieldSide(width: number, height: number): number {
  const room = Math.min(width - 32, height - 128)
  return Math.max(0, Math.floor(room / 8) * 8)
}
