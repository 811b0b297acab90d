import { describe, expect, it } from 'vitest'
import { dropDisc, landingCell, levelOf, newFour, winningFour, type FourPosition } from './rules'
import { felderOf } from './testBoards'

const at = (row: number, column: number) => row * 7 + column

describe('landingCell', () => {
  const felder = felderOf(
    '...x...', //
    '...o...',
    '...x...',
    '...o..o',
    '...x..x',
    'x..o..o',
  )
  const cases: { column: number; cell: number | null }[] = [
    { column: 1, cell: at(5, 1) },
    { column: 0, cell: at(4, 0) },
    { column: 6, cell: at(2, 6) },
    { column: 3, cell: null }, // full
    { column: -1, cell: null },
    { column: 7, cell: null },
    { column: 2.5, cell: null },
    { column: Number.NaN, cell: null },
  ]
  it.each(cases)('column $column → $cell', ({ column, cell }) => {
    expect(landingCell(felder, column)).toBe(cell)
  })
})

describe('dropDisc', () => {
  const running = (felder: number[], amZug = 1): FourPosition => ({ felder, amZug, ende: 0 })

  it('drops to the bottom, hands the turn over and leaves the old state alone', () => {
    const before = running(felderOf('.......', '.......', '.......', '.......', '.......', '...o...'))
    const copy = structuredClone(before)
    const after = dropDisc(before, 3)
    expect(after).toEqual({
      felder: felderOf('.......', '.......', '.......', '.......', '...x...', '...o...'),
      amZug: 2,
      ende: 0,
      letzte: at(4, 3),
    })
    expect(Object.keys(after!)).toEqual(['felder', 'amZug', 'ende', 'letzte'])
    expect(before).toEqual(copy)
  })

  const refused: { name: string; state: FourPosition; column: number }[] = [
    { name: 'a full column', state: running(felderOf('x......', 'o......', 'x......', 'o......', 'x......', 'o......')), column: 0 },
    { name: 'no column', state: running(newFour(1, 'mittel').felder), column: 7 },
    { name: 'a won game', state: { ...running(newFour(1, 'mittel').felder), ende: 1 }, column: 3 },
    { name: 'a drawn game', state: { ...running(newFour(1, 'mittel').felder), ende: 3 }, column: 3 },
  ]
  it.each(refused)('refuses $name', ({ state, column }) => {
    expect(dropDisc(state, column)).toBeNull()
  })

  const ends: { name: string; rows: string[]; amZug: number; column: number; ende: number; reihe?: number[] }[] = [
    {
      name: 'a horizontal four wins for the side that dropped',
      rows: ['.......', '.......', '.......', '.......', 'ooo....', 'xxx.o..'],
      amZug: 1,
      column: 3,
      ende: 1,
      reihe: [at(5, 0), at(5, 1), at(5, 2), at(5, 3)],
    },
    {
      name: 'a vertical four for the computer',
      rows: ['.......', '.......', '......o', '......o', 'x.....o', 'xx....x'],
      amZug: 2,
      column: 6,
      ende: 2,
      reihe: [at(1, 6), at(2, 6), at(3, 6), at(4, 6)],
    },
    {
      name: 'a rising diagonal',
      rows: ['.......', '.......', '.......', '..xo...', '.xoo...', 'xoox...'],
      amZug: 1,
      column: 3,
      ende: 1,
      reihe: [at(2, 3), at(3, 2), at(4, 1), at(5, 0)],
    },
    {
      name: 'the last empty cell drawn without a four',
      rows: ['xoxoxo.', 'xoxoxoo', 'oxoxoxx', 'oxoxoxo', 'xoxoxox', 'xoxoxoo'],
      amZug: 1,
      column: 6,
      ende: 3,
    },
    {
      name: 'a four made with the last empty cell is a win, not a draw',
      rows: ['xoxoxo.', 'xoxoxox', 'oxoxoxx', 'oxoxoxx', 'xoxoxoo', 'xoxoxoo'],
      amZug: 1,
      column: 6,
      ende: 1,
      reihe: [at(0, 6), at(1, 6), at(2, 6), at(3, 6)],
    },
  ]
  it.each(ends)('$name', ({ rows, amZug, column, ende, reihe }) => {
    const after = dropDisc(running(felderOf(...rows), amZug), column)!
    expect(after.ende).toBe(ende)
    expect(after.amZug).toBe(3 - amZug)
    expect(after.reihe).toEqual(reihe)
    expect('reihe' in after).toBe(reihe !== undefined)
  })
})

describe('winningFour', () => {
  const cases: { name: string; rows: string[]; cell: number; four: number[] | null }[] = [
    {
      name: 'horizontal is tried before vertical',
      rows: ['.......', '.......', '...x...', '...x...', '...x...', 'xxxx...'],
      cell: at(5, 3),
      four: [at(5, 0), at(5, 1), at(5, 2), at(5, 3)],
    },
    {
      name: 'vertical, top disc given',
      rows: ['.......', '.......', '..x....', '..x....', '..x....', '..x....'],
      cell: at(2, 2),
      four: [at(2, 2), at(3, 2), at(4, 2), at(5, 2)],
    },
    {
      name: 'diagonal down to the right',
      rows: ['.......', '.......', 'o......', '.o.....', '..o....', '...o...'],
      cell: at(3, 1),
      four: [at(2, 0), at(3, 1), at(4, 2), at(5, 3)],
    },
    {
      name: 'diagonal down to the left',
      rows: ['.......', '.......', '......x', '.....x.', '....x..', '...x...'],
      cell: at(5, 3),
      four: [at(2, 6), at(3, 5), at(4, 4), at(5, 3)],
    },
    {
      name: 'a line of five starts at the disc when three cells follow it',
      rows: ['.......', '.......', '.......', '.......', '.......', '.xxxxx.'],
      cell: at(5, 2),
      four: [at(5, 2), at(5, 3), at(5, 4), at(5, 5)],
    },
    {
      name: 'a line of five: the last four when fewer than three cells follow the disc',
      rows: ['.......', '.......', '.......', '.......', '.......', '.xxxxx.'],
      cell: at(5, 4),
      four: [at(5, 2), at(5, 3), at(5, 4), at(5, 5)],
    },
    {
      name: 'a line of seven from its first cell',
      rows: ['.......', '.......', '.......', '.......', '.......', 'ooooooo'],
      cell: at(5, 0),
      four: [at(5, 0), at(5, 1), at(5, 2), at(5, 3)],
    },
    {
      name: 'three in a row and a gap are no four',
      rows: ['.......', '.......', '.......', '.......', '.......', 'xxx.x..'],
      cell: at(5, 4),
      four: null,
    },
    {
      name: 'a line of the other colour does not count',
      rows: ['.......', '.......', '.......', '.......', '.......', 'xxxoooo'],
      cell: at(5, 2),
      four: null,
    },
    {
      name: 'lines do not wrap from one row into the next',
      rows: ['.......', '.......', '.......', '.......', 'xx.....', '.....xx'],
      cell: at(5, 6),
      four: null,
    },
  ]
  it.each(cases)('$name', ({ rows, cell, four }) => {
    expect(winningFour(felderOf(...rows), cell)).toEqual(four)
  })
})

describe('levelOf', () => {
  const cases: { stufe: unknown; level: string }[] = [
    { stufe: 'leicht', level: 'leicht' },
    { stufe: 'schwer', level: 'schwer' },
    { stufe: 'mittel', level: 'mittel' },
    { stufe: 'Schwer', level: 'mittel' },
    { stufe: undefined, level: 'mittel' },
    { stufe: 3, level: 'mittel' },
  ]
  it.each(cases)('$stufe → $level', ({ stufe, level }) => {
    expect(levelOf({ stufe })).toBe(level)
  })
})

it('a new game: an empty board, whoever begins, the level, nothing else', () => {
  expect(newFour(2, 'leicht')).toEqual({ felder: new Array(42).fill(0), amZug: 2, ende: 0, stufe: 'leicht' })
  expect(Object.keys(newFour(1, 'mittel'))).toEqual(['felder', 'amZug', 'ende', 'stufe'])
})
