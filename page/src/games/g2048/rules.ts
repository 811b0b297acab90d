// The rules of 2048 as pure functions of a state and a random source. Nothing
// here touches the page or the host, so every rule can be replayed exactly
// with a scripted random source.

import type { Direction } from '../../input/directions'

export type { Direction }

/** A source of random numbers in [0, 1), such as Math.random. */
export type RandomSource = () => number

export interface Cell {
  row: number
  col: number
}

export interface Tile2048 {
  id: number
  value: number
  row: number
  col: number
  /** Move mark: the cell this tile (or the tile that moved onto its partner) left. */
  from?: Cell
  /** Move mark: made by a merge in the last move. */
  merged?: boolean
  /** Move mark: spawned by the last move or by a new game. */
  fresh?: boolean
}

export interface State2048 {
  tiles: Tile2048[]
  score: number
  best: number
  nextId: number
  over: boolean
  won: boolean
  summary?: string
}

export interface SlideResult {
  state: State2048
  changed: boolean
}

export const SIDE = 4
const WIN_VALUE = 2048

const STEP: Record<Direction, Cell> = {
  up: { row: -1, col: 0 },
  down: { row: 1, col: 0 },
  left: { row: 0, col: -1 },
  right: { row: 0, col: 1 },
}

const ASCENDING = [0, 1, 2, 3]
const DESCENDING = [3, 2, 1, 0]

function onBoard(row: number, col: number): boolean {
  return row >= 0 && row < SIDE && col >= 0 && col < SIDE
}

/**
 * Places one new tile on an empty cell: the first draw picks the cell among the
 * empty ones in row-major order, the second draw makes it a 4 one time in ten.
 * A full board comes back unchanged.
 */
export function spawnTile(state: State2048, random: RandomSource): State2048 {
  const taken = new Set(state.tiles.map((t) => t.row * SIDE + t.col))
  const empty: number[] = []
  for (let index = 0; index < SIDE * SIDE; index++) {
    if (!taken.has(index)) empty.push(index)
  }
  if (empty.length === 0) return state
  const n = empty.length
  const cell = empty[Math.min(n - 1, Math.floor(random() * n))] as number
  const value = random() < 0.1 ? 4 : 2
  const tile: Tile2048 = {
    id: state.nextId,
    value,
    row: Math.floor(cell / SIDE),
    col: cell % SIDE,
    fresh: true,
  }
  return { ...state, tiles: [...state.tiles, tile], nextId: state.nextId + 1 }
}

/** A new game with two tiles; `best` carries over from the game before. */
export function newGame2048(random: RandomSource, best = 0): State2048 {
  const empty: State2048 = { tiles: [], score: 0, best, nextId: 1, over: false, won: false }
  return spawnTile(spawnTile(empty, random), random)
}

/** True while some move can still change the board. */
export function anyMoveLeft(tiles: readonly Tile2048[]): boolean {
  if (tiles.length < SIDE * SIDE) return true
  const value = new Map<number, number>()
  for (const t of tiles) value.set(t.row * SIDE + t.col, t.value)
  return tiles.some(
    (t) =>
      (t.col + 1 < SIDE && value.get(t.row * SIDE + t.col + 1) === t.value) ||
      (t.row + 1 < SIDE && value.get((t.row + 1) * SIDE + t.col) === t.value),
  )
}

/**
 * Slides every tile towards one wall. Tiles nearest that wall are handled first,
 * so a pair next to the wall merges before a pair further out, and a tile made
 * by a merge takes no part in a second merge of the same move. A move that
 * changes nothing returns the very same state, marked as not changed: nothing
 * is spawned and the caller must not store it.
 */
export function slide2048(state: State2048, direction: Direction, random: RandomSource): SlideResult {
  const step = STEP[direction]
  // The board as 16 cells in row-major order, each with the tile on it and whether a merge made it.
  const grid: (Tile2048 | null)[] = new Array<Tile2048 | null>(SIDE * SIDE).fill(null)
  const mergedAt: boolean[] = new Array<boolean>(SIDE * SIDE).fill(false)
  const at = (row: number, col: number) => (onBoard(row, col) ? (grid[row * SIDE + col] ?? null) : null)
  for (const t of state.tiles) {
    grid[t.row * SIDE + t.col] = {
      id: t.id,
      value: t.value,
      row: t.row,
      col: t.col,
      from: { row: t.row, col: t.col },
      merged: false,
      fresh: false,
    }
  }
  let moved = false
  let gained = 0
  let madeWin = false
  let nextId = state.nextId

  const rows = direction === 'down' ? DESCENDING : ASCENDING
  const cols = direction === 'right' ? DESCENDING : ASCENDING
  for (const row of rows) {
    for (const col of cols) {
      const tile = at(row, col)
      if (!tile) continue
      let r = row
      let c = col
      while (onBoard(r + step.row, c + step.col) && !at(r + step.row, c + step.col)) {
        r += step.row
        c += step.col
      }
      grid[row * SIDE + col] = null
      const nr = r + step.row
      const nc = c + step.col
      const target = at(nr, nc)
      if (target && target.value === tile.value && !mergedAt[nr * SIDE + nc]) {
        const value = tile.value * 2
        grid[nr * SIDE + nc] = { id: nextId++, value, row: nr, col: nc, from: tile.from, merged: true }
        mergedAt[nr * SIDE + nc] = true
        gained += value
        if (value === WIN_VALUE) madeWin = true
        moved = true
      } else {
        grid[r * SIDE + c] = { ...tile, row: r, col: c }
        if (r !== row || c !== col) moved = true
      }
    }
  }
  if (!moved) return { state, changed: false }

  // The grid is already in the row-major order the stored tiles keep.
  const tiles = grid.filter((t): t is Tile2048 => t !== null)
  const score = state.score + gained
  const settled: State2048 = {
    ...state,
    tiles,
    score,
    best: Math.max(state.best, score),
    nextId,
    won: state.won || madeWin,
    over: false,
  }
  const next = spawnTile(settled, random)
  return { state: { ...next, over: !anyMoveLeft(next.tiles) }, changed: true }
}
