// The picker grid: three columns of tiles (the games, the today tile, empty fillers that close
// the last row) with square thumbnails as large as both the width and the rows allow.
export const PICKER_COLUMNS = 3
const GAP = 8
const TILE_SIDE_PADDING = 3
// Top and bottom padding, name line, summary line and the two gaps between the three rows.
const TILE_EXTRA_HEIGHT = 5 + 4 + 11 + 9 + 4

export function fillerCount(tiles: number): number {
  return (PICKER_COLUMNS - (tiles % PICKER_COLUMNS)) % PICKER_COLUMNS
}

export function thumbnailSize(tiles: number, field: number): number {
  const rows = Math.max(1, Math.ceil(tiles / PICKER_COLUMNS))
  const byWidth = (field - (PICKER_COLUMNS - 1) * GAP) / PICKER_COLUMNS - 2 * TILE_SIDE_PADDING
  const byHeight = (field - (rows - 1) * GAP) / rows - TILE_EXTRA_HEIGHT
  return Math.max(0, Math.floor(Math.min(byWidth, byHeight)))
}
