import { describe, expect, it } from 'vitest'
import {
  anyMoveLeft,
  newGame2048,
  slide2048,
  spawnTile,
  type Direction,
  type State2048,
  type Tile2048,
} from './rules'

const always = (value: number) => () => value

/** Draws from a script of numbers and fails loudly when the rules draw more than planned. */
function scripted(...draws: number[]) {
  const queue = [...draws]
  const source = () => {
    if (queue.length === 0) throw new Error('drew more random numbers than scripted')
    return queue.shift() as number
  }
  return Object.assign(source, { left: () => queue.length })
}

/** A state from a picture of the board: 0 is an empty cell; ids run in row-major order from 1. */
function board(rows: number[][], extra: Partial<State2048> = {}): State2048 {
  const tiles: Tile2048[] = []
  rows.forEach((line, row) =>
    line.forEach((value, col) => {
      if (value) tiles.push({ id: tiles.length + 1, value, row, col })
    }),
  )
  return { tiles, score: 0, best: 0, nextId: tiles.length + 1, over: false, won: false, ...extra }
}

function picture(state: State2048): number[][] {
  const rows = [0, 1, 2, 3].map(() => [0, 0, 0, 0])
  for (const t of state.tiles) rows[t.row]![t.col] = t.value
  return rows
}

/** One row on an otherwise empty board, the rest filled so that no spawn can land in row 0 unseen. */
function rowOf(values: number[]): number[][] {
  return [values, [0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0]]
}

describe('slide2048 on one row', () => {
  // The spawn draws 0.99 (last empty cell, a 2), which is always (3, 3) here,
  // so row 0 shows exactly what the slide did.
  const cases: { name: string; before: number[]; dir: Direction; after: number[]; gain: number }[] = [
    {
      name: 'four equal tiles merge in two pairs',
      before: [2, 2, 2, 2],
      dir: 'left',
      after: [4, 4, 0, 0],
      gain: 8,
    },
    {
      name: 'four equal tiles to the right',
      before: [2, 2, 2, 2],
      dir: 'right',
      after: [0, 0, 4, 4],
      gain: 8,
    },
    {
      name: 'a merged tile does not merge again',
      before: [2, 2, 4, 0],
      dir: 'left',
      after: [4, 4, 0, 0],
      gain: 4,
    },
    {
      name: 'the pair nearest the wall merges',
      before: [4, 4, 4, 0],
      dir: 'right',
      after: [0, 0, 4, 8],
      gain: 8,
    },
    { name: 'a gap closes before merging', before: [2, 0, 2, 2], dir: 'left', after: [4, 2, 0, 0], gain: 4 },
    { name: 'unequal tiles only slide', before: [0, 2, 0, 4], dir: 'left', after: [2, 4, 0, 0], gain: 0 },
    { name: 'pairs of different values', before: [8, 8, 2, 2], dir: 'left', after: [16, 4, 0, 0], gain: 20 },
  ]
  it.each(cases)('$name', ({ before, dir, after, gain }) => {
    const start = board(rowOf(before), { score: 10, best: 10 })
    const { state, changed } = slide2048(start, dir, always(0.99))
    expect(changed).toBe(true)
    expect(picture(state)[0]).toEqual(after)
    expect(picture(state)[3]![3]).toBe(2)
    expect(state.score).toBe(10 + gain)
    expect(state.best).toBe(10 + gain)
  })

  it('takes the 4 of [2, –, 2, 2] from the third cell', () => {
    const { state } = slide2048(board(rowOf([2, 0, 2, 2])), 'left', always(0.99))
    const four = state.tiles.find((t) => t.value === 4)
    expect(four).toMatchObject({ row: 0, col: 0, from: { row: 0, col: 2 }, merged: true })
    expect(four).not.toHaveProperty('fresh')
  })
})

describe('slide2048 in each direction', () => {
  const start = [
    [2, 0, 0, 2],
    [0, 4, 0, 0],
    [0, 4, 0, 8],
    [2, 0, 0, 0],
  ]
  const cases: { dir: Direction; after: number[][] }[] = [
    {
      dir: 'up',
      after: [
        [4, 8, 0, 2],
        [0, 0, 0, 8],
        [0, 0, 0, 0],
        [0, 0, 0, 0],
      ],
    },
    {
      dir: 'down',
      after: [
        [0, 0, 0, 0],
        [0, 0, 0, 0],
        [0, 0, 0, 2],
        [4, 8, 0, 8],
      ],
    },
    {
      dir: 'left',
      after: [
        [4, 0, 0, 0],
        [4, 0, 0, 0],
        [4, 8, 0, 0],
        [2, 0, 0, 0],
      ],
    },
    {
      dir: 'right',
      after: [
        [0, 0, 0, 4],
        [0, 0, 0, 4],
        [0, 0, 4, 8],
        [0, 0, 0, 2],
      ],
    },
  ]
  it.each(cases)('$dir', ({ dir, after }) => {
    // A spawn that can be told apart: value 4 (second draw 0) on the first empty cell (first draw 0).
    const random = scripted(0, 0)
    const { state, changed } = slide2048(board(start), dir, random)
    expect(changed).toBe(true)
    expect(random.left()).toBe(0)
    const spawned = state.tiles[state.tiles.length - 1]!
    expect(spawned).toEqual({
      id: expect.any(Number),
      value: 4,
      row: spawned.row,
      col: spawned.col,
      fresh: true,
    })
    const expected = after.map((line) => [...line])
    const firstEmpty = expected.flat().indexOf(0)
    expect([spawned.row, spawned.col]).toEqual([Math.floor(firstEmpty / 4), firstEmpty % 4])
    expected[spawned.row]![spawned.col] = 4
    expect(picture(state)).toEqual(expected)
  })
})

describe('slide2048 bookkeeping', () => {
  it('keeps tiles in row-major order with the new tile last, and numbers new tiles from nextId', () => {
    const start = board([
      [0, 0, 0, 2],
      [2, 0, 0, 2],
      [0, 0, 0, 0],
      [0, 0, 0, 0],
    ])
    const { state } = slide2048(start, 'left', always(0))
    expect(state.tiles.map((t) => [t.row, t.col, t.value, t.id])).toEqual([
      [0, 0, 2, 1],
      [1, 0, 4, 4],
      [0, 1, 4, 5],
    ])
    expect(state.nextId).toBe(6)
    expect(state.tiles[0]).toEqual({
      id: 1,
      value: 2,
      row: 0,
      col: 0,
      from: { row: 0, col: 3 },
      merged: false,
      fresh: false,
    })
  })

  it('marks a tile that stayed put as part of the move', () => {
    const { state } = slide2048(board(rowOf([2, 0, 0, 4])), 'left', always(0.99))
    expect(state.tiles[0]).toEqual({
      id: 1,
      value: 2,
      row: 0,
      col: 0,
      from: { row: 0, col: 0 },
      merged: false,
      fresh: false,
    })
  })

  it('leaves the state untouched and draws nothing when no tile can move', () => {
    const start = board(rowOf([2, 4, 8, 16]), { summary: '0 Punkte' })
    const random = scripted()
    for (const dir of ['left', 'right', 'up'] as const) {
      const result = slide2048(start, dir, random)
      expect(result.changed).toBe(false)
      expect(result.state).toBe(start)
    }
    expect(slide2048(start, 'down', always(0)).changed).toBe(true)
  })

  it('does not mutate the state it was given', () => {
    const start = board(rowOf([2, 2, 0, 0]))
    const copy = structuredClone(start)
    slide2048(start, 'right', always(0.5))
    expect(start).toEqual(copy)
  })

  it('keeps best when the score stays below it', () => {
    const { state } = slide2048(board(rowOf([2, 2, 0, 0]), { score: 4, best: 100 }), 'left', always(0.99))
    expect([state.score, state.best]).toEqual([8, 100])
  })
})

describe('won and over', () => {
  it('sets won when a 2048 is made and keeps it for a 4096 later; play goes on', () => {
    const first = slide2048(board(rowOf([1024, 1024, 0, 0])), 'left', always(0.99)).state
    expect(first.won).toBe(true)
    expect(first.over).toBe(false)
    const later = slide2048(board(rowOf([2048, 2048, 0, 0]), { won: true }), 'left', always(0.99)).state
    expect(later.won).toBe(true)
    const fresh4096 = slide2048(board(rowOf([2048, 2048, 0, 0])), 'left', always(0.99)).state
    expect(fresh4096.won).toBe(false)
  })

  it('ends the game when the spawn fills the last cell without equal neighbours', () => {
    // After sliding left the only empty cell is (3, 3); a spawned 2 there has no equal neighbour.
    const start = board([
      [2, 4, 2, 4],
      [4, 2, 4, 2],
      [2, 4, 2, 4],
      [0, 8, 16, 32],
    ])
    const { state, changed } = slide2048(start, 'left', always(0.99))
    expect(changed).toBe(true)
    expect(picture(state)[3]).toEqual([8, 16, 32, 2])
    expect(state.over).toBe(true)
  })

  it('keeps the game going when the spawn lands next to an equal tile', () => {
    const start = board([
      [2, 4, 2, 4],
      [4, 2, 4, 2],
      [2, 4, 2, 4],
      [0, 8, 16, 2],
    ])
    // Sliding left frees (3, 3); a 2 there sits beside the 2 that slid to (3, 2).
    const { state } = slide2048(start, 'left', always(0.99))
    expect(picture(state)[3]).toEqual([8, 16, 2, 2])
    expect(state.over).toBe(false)
  })
})

describe('anyMoveLeft', () => {
  const full = (rows: number[][]) => board(rows).tiles
  const cases: { name: string; tiles: Tile2048[]; expected: boolean }[] = [
    { name: 'an empty cell', tiles: board(rowOf([2, 4, 8, 16])).tiles, expected: true },
    { name: 'no tiles at all', tiles: [], expected: true },
    {
      name: 'a full board without equal neighbours',
      tiles: full([
        [2, 4, 2, 4],
        [4, 2, 4, 2],
        [2, 4, 2, 4],
        [4, 2, 4, 2],
      ]),
      expected: false,
    },
    {
      name: 'equal neighbours in a row (last column)',
      tiles: full([
        [2, 4, 2, 4],
        [4, 2, 4, 2],
        [2, 4, 2, 4],
        [4, 2, 8, 8],
      ]),
      expected: true,
    },
    {
      name: 'equal neighbours in a column (last row)',
      tiles: full([
        [2, 4, 2, 4],
        [4, 2, 4, 2],
        [2, 4, 2, 8],
        [4, 2, 4, 8],
      ]),
      expected: true,
    },
    {
      name: 'equal tiles at the ends of a row do not wrap around',
      tiles: full([
        [2, 4, 8, 16],
        [16, 8, 4, 2],
        [2, 4, 8, 16],
        [16, 8, 4, 2],
      ]),
      expected: false,
    },
  ]
  it.each(cases)('$name → $expected', ({ tiles, expected }) => {
    expect(anyMoveLeft(tiles)).toBe(expected)
  })
})

describe('spawnTile', () => {
  const cases: { name: string; draws: number[]; cell: [number, number]; value: number }[] = [
    { name: 'first draw 0 takes the first empty cell', draws: [0, 0.5], cell: [0, 1], value: 2 },
    { name: 'a draw just under 1 takes the last empty cell', draws: [0.9999, 0.5], cell: [3, 3], value: 2 },
    { name: 'a second draw under 0.1 makes a 4', draws: [0, 0.0999], cell: [0, 1], value: 4 },
    { name: 'a second draw of exactly 0.1 makes a 2', draws: [0, 0.1], cell: [0, 1], value: 2 },
    { name: 'the cell index counts only empty cells', draws: [0.1, 0.5], cell: [0, 3], value: 2 },
  ]
  it.each(cases)('$name', ({ draws, cell, value }) => {
    // 14 empty cells, (0, 0) and (0, 2) taken: 0.1 × 14 = 1.4 → the second empty cell, (0, 3).
    const start = board([
      [2, 0, 8, 0],
      [0, 0, 0, 0],
      [0, 0, 0, 0],
      [0, 0, 0, 0],
    ])
    const next = spawnTile(start, scripted(...draws))
    expect(next.tiles).toHaveLength(3)
    expect(next.tiles[2]).toEqual({ id: 3, value, row: cell[0], col: cell[1], fresh: true })
    expect(next.nextId).toBe(4)
  })

  it('clamps a draw of 1 to the last empty cell', () => {
    const next = spawnTile(board(rowOf([2, 0, 0, 0])), scripted(1, 0.5))
    expect(next.tiles[1]).toMatchObject({ row: 3, col: 3 })
  })

  it('returns a full board unchanged without drawing', () => {
    const start = board([
      [2, 4, 2, 4],
      [4, 2, 4, 2],
      [2, 4, 2, 4],
      [4, 2, 4, 2],
    ])
    expect(spawnTile(start, scripted())).toBe(start)
  })
})

describe('newGame2048', () => {
  const cases = [
    {
      draw: 0,
      tiles: [
        { id: 1, value: 4, row: 0, col: 0, fresh: true },
        { id: 2, value: 4, row: 0, col: 1, fresh: true },
      ],
    },
    {
      draw: 0.5,
      tiles: [
        { id: 1, value: 2, row: 2, col: 0, fresh: true },
        { id: 2, value: 2, row: 1, col: 3, fresh: true },
      ],
    },
  ]
  it.each(cases)('with every draw $draw', ({ draw, tiles }) => {
    expect(newGame2048(always(draw))).toEqual({
      tiles,
      score: 0,
      best: 0,
      nextId: 3,
      over: false,
      won: false,
    })
  })

  it('carries the best score given', () => {
    expect(newGame2048(always(0.5), 1234).best).toBe(1234)
  })
})
