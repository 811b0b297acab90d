import { describe, expect, it } from 'vitest'
import { accepts2048, atRest2048 } from './stored'
import type { State2048 } from './rules'

const tile = (row: number, col: number, value = 2, id = row * 4 + col + 1) => ({ id, value, row, col })

describe('accepts2048', () => {
  const cases: { name: string; state: unknown; expected: boolean }[] = [
    {
      name: 'a whole state',
      state: { tiles: [tile(0, 0)], score: 0, best: 0, nextId: 2, over: false, won: false },
      expected: true,
    },
    {
      name: 'only tiles and score (nothing else is required)',
      state: { tiles: [], score: 12 },
      expected: true,
    },
    {
      name: 'tiles with move marks',
      state: { tiles: [{ ...tile(1, 2), from: { row: 1, col: 0 }, merged: true }], score: 4 },
      expected: true,
    },
    { name: 'null', state: null, expected: false },
    { name: 'an array', state: [], expected: false },
    { name: 'a text', state: '2048', expected: false },
    { name: 'tiles missing', state: { score: 0 }, expected: false },
    { name: 'tiles not an array', state: { tiles: {}, score: 0 }, expected: false },
    { name: 'score missing', state: { tiles: [] }, expected: false },
    { name: 'score a text', state: { tiles: [], score: '0' }, expected: false },
    // A stored board the rules cannot index would break the next move.
    { name: 'a tile below the board', state: { tiles: [tile(4, 0)], score: 0 }, expected: false },
    { name: 'a tile left of the board', state: { tiles: [tile(0, -1)], score: 0 }, expected: false },
    { name: 'a tile between cells', state: { tiles: [tile(0.5, 0)], score: 0 }, expected: false },
    {
      name: 'two tiles on one cell',
      state: { tiles: [tile(2, 2, 2, 1), tile(2, 2, 4, 2)], score: 0 },
      expected: false,
    },
    { name: 'a value that is no power of two', state: { tiles: [tile(0, 0, 6)], score: 0 }, expected: false },
    { name: 'a value of 1', state: { tiles: [tile(0, 0, 1)], score: 0 }, expected: false },
    {
      name: 'a value given as text',
      state: { tiles: [{ ...tile(0, 0), value: '2' }], score: 0 },
      expected: false,
    },
    {
      name: 'a tile without id',
      state: { tiles: [{ value: 2, row: 0, col: 0 }], score: 0 },
      expected: false,
    },
    { name: 'a tile that is null', state: { tiles: [null], score: 0 }, expected: false },
  ]
  it.each(cases)('$name → $expected', ({ state, expected }) => {
    expect(accepts2048(state)).toBe(expected)
  })
})

describe('atRest2048', () => {
  it('drops the move marks and keeps every other key', () => {
    const moved: State2048 = {
      tiles: [
        { id: 7, value: 4, row: 0, col: 0, from: { row: 0, col: 2 }, merged: true },
        { id: 3, value: 2, row: 0, col: 1, from: { row: 0, col: 3 }, merged: false, fresh: false },
        { id: 8, value: 2, row: 3, col: 3, fresh: true },
      ],
      score: 16,
      best: 40,
      nextId: 9,
      over: false,
      won: true,
      summary: '16 Punkte',
    }
    expect(atRest2048(moved)).toEqual({
      tiles: [
        { id: 7, value: 4, row: 0, col: 0 },
        { id: 3, value: 2, row: 0, col: 1 },
        { id: 8, value: 2, row: 3, col: 3 },
      ],
      score: 16,
      best: 40,
      nextId: 9,
      over: false,
      won: true,
      summary: '16 Punkte',
    })
    expect(moved.tiles[0]!.merged).toBe(true)
  })
})
