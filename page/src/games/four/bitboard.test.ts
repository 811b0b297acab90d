import { describe, expect, it } from 'vitest'
import { LO_BITS, bitOfIndex, outHi, outLo, playableCells, popcount, setOf, threatCells } from './bitboard'
import { landingCell, winningFour } from './rules'
import { felderOf, randomPosition } from './testBoards'

/** The `felder` indices of a set given as halves. */
function indicesOf(lo: number, hi: number): number[] {
  const found: number[] = []
  for (let index = 0; index < 42; index++) {
    const bit = bitOfIndex(index)
    const set = bit < LO_BITS ? (lo >>> bit) & 1 : (hi >>> (bit - LO_BITS)) & 1
    if (set) found.push(index)
  }
  return found
}

function threatsOf(felder: number[], side: number): number[] {
  setOf(felder, (value) => value === side)
  const [pLo, pHi] = [outLo, outHi]
  setOf(felder, (value) => value !== 0)
  threatCells(pLo, pHi, outLo, outHi)
  return indicesOf(outLo, outHi)
}

/** Every empty cell where a disc of `side` would complete four, by looking at the board. */
function threatsByLooking(felder: number[], side: number): number[] {
  return felder.flatMap((value, index) => {
    if (value !== 0) return []
    const tried = felder.slice()
    tried[index] = side
    return winningFour(tried, index) !== null ? [index] : []
  })
}


describe('threatCells', () => {
  const at = (row: number, column: number) => row * 7 + column
  const cases: { name: string; rows: string[]; side: number; threats: number[] }[] = [
    {
      name: 'three below, and the open ends of a row',
      rows: ['.......', '.......', '.......', 'x......', 'x......', 'xxx....'],
      side: 1,
      threats: [at(2, 0), at(5, 3)],
    },
    {
      name: 'a gap inside a row, across the middle of the board',
      rows: ['.......', '.......', '.......', '.......', '.......', '..oo.o.'],
      side: 2,
      threats: [at(5, 4)],
    },
    {
      name: 'cells in the air count too',
      rows: ['.......', '.......', '...x...', '..xo...', '.xoo...', 'oxoox..'],
      side: 1,
      threats: [at(1, 4)],
    },
    {
      name: 'no line across the edge of the board',
      rows: ['.......', '.......', '.......', '.......', 'x......', 'o....xx'],
      side: 1,
      threats: [],
    },
    {
      name: 'a column three high under the top has a threat on the top row only',
      rows: ['.......', '......o', '......o', '......o', '......x', '......x'],
      side: 2,
      threats: [at(0, 6)],
    },
    {
      name: 'a full column gives no threat above it',
      rows: ['....o..', '....o..', '....o..', '....x..', '....x..', '....x..'],
      side: 2,
      threats: [],
    },
  ]
  it.each(cases)('$name', ({ rows, side, threats }) => {
    expect(threatsOf(felderOf(...rows), side)).toEqual(threats)
  })

  it('matches a look at the board on many positions', () => {
    let compared = 0
    for (let seed = 1; seed <= 400; seed++) {
      const { felder } = randomPosition(seed, 8 + (seed % 30))
      for (const side of [1, 2]) {
        expect(threatsOf(felder, side), `seed ${seed} side ${side}`).toEqual(threatsByLooking(felder, side))
        compared++
      }
    }
    expect(compared).toBe(800)
  })
})

describe('playableCells', () => {
  it('is the lowest empty cell of every column that is not full', () => {
    for (let seed = 1; seed <= 100; seed++) {
      const { felder } = randomPosition(seed, seed % 42)
      setOf(felder, (value) => value !== 0)
      playableCells(outLo, outHi)
      const expected = [0, 1, 2, 3, 4, 5, 6].flatMap((c) => landingCell(felder, c) ?? []).sort((a, b) => a - b)
      expect(indicesOf(outLo, outHi)).toEqual(expected)
    }
  })
})

it('popcount', () => {
  expect([0, 1, 0b1011, 0x0fffffff, 0x1fffff, -1].map(popcount)).toEqual([0, 1, 3, 28, 21, 32])
})
