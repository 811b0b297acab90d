// How a 2048 state is judged and tidied when it comes back from the host.

import { SIDE, type State2048, type Tile2048 } from './rules'

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

function isCoordinate(value: unknown): boolean {
  return Number.isInteger(value) && (value as number) >= 0 && (value as number) < SIDE
}

function isTileValue(value: unknown): boolean {
  // A power of two from 2 up; 2 ** 53 is far beyond any board of 16 cells.
  return (
    Number.isInteger(value) && (value as number) >= 2 && ((value as number) & ((value as number) - 1)) === 0
  )
}

/**
 * A state is usable when its tiles are an array and its score a number. The
 * tiles themselves are checked too: the rules index a 4 × 4 grid by row and
 * column, so a stored tile off the board, two tiles on one cell or a value that
 * is not a power of two would break the next move; such a state counts as
 * unusable and is replaced by a new game like any other broken state.
 */
export function accepts2048(state: unknown): state is State2048 {
  if (!isRecord(state) || !Array.isArray(state.tiles) || typeof state.score !== 'number') {
    return false
  }
  const cells = new Set<number>()
  for (const tile of state.tiles as unknown[]) {
    if (!isRecord(tile) || typeof tile.id !== 'number' || !isTileValue(tile.value)) return false
    if (!isCoordinate(tile.row) || !isCoordinate(tile.col)) return false
    const cell = (tile.row as number) * SIDE + (tile.col as number)
    if (cells.has(cell)) return false
    cells.add(cell)
  }
  return true
}

/** The state as it is shown after loading: the tiles without their move marks. */
export function atRest2048(state: State2048): State2048 {
  const tiles: Tile2048[] = state.tiles.map(({ id, value, row, col }) => ({ id, value, row, col }))
  return { ...state, tiles }
}
