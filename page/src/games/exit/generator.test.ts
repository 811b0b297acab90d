import { describe, expect, it } from 'vitest'
import {
  budgetedMinimum,
  fallbackPuzzle,
  generateCandidate,
  newPuzzle,
  randomIndex,
  shuffle,
} from './generator'
import { EXIT_ROW, SIDE, cellsOf, type ExitState } from './model'
import { solvePuzzle } from './solver'
import { FALLBACK, numbered, red, upright } from './testing/fixtures'
import { referenceCandidate, referenceNewPuzzle, seeded } from './testing/reference'

/** A source that answers the given numbers in turn, then fails the test when asked for more. */
function scripted(...values: number[]) {
  return () => {
    const value = values.shift()
    if (value === undefined) throw new Error('asked for more random numbers than scripted')
    return value
  }
}

describe('randomIndex', () => {
  const cases: [number, number, number][] = [
    [0, 3, 0],
    [0.3333, 3, 0],
    [0.3334, 3, 1],
    [0.99999999, 3, 2],
    [1, 3, 2], // a source that answers 1 still gives an index on the list
    [0.5, 1, 0],
  ]
  it.each(cases)('random %d over %d gives %d', (value, n, expected) => {
    expect(randomIndex(() => value, n)).toBe(expected)
  })
})

describe('shuffle', () => {
  it('swaps each place from the last down with one drawn at or before it', () => {
    const list = ['a', 'b', 'c', 'd']
    // i = 3 swaps with index 0, i = 2 stays, i = 1 swaps with index 0.
    shuffle(list, scripted(0, 0.9, 0.1))
    expect(list).toEqual(['b', 'd', 'c', 'a'])
  })

  it('leaves a list of one untouched without drawing', () => {
    const list = ['a']
    shuffle(list, scripted())
    expect(list).toEqual(['a'])
  })
})

describe('budgetedMinimum', () => {
  const bars = numbered([red(0), upright(2, 3)])
  it('spends one run and answers the fewest moves', () => {
    const budget = { rest: 2 }
    expect(budgetedMinimum(bars, budget)).toBe(2)
    expect(budget.rest).toBe(1)
  })

  it('answers nothing without a run left, and spends nothing', () => {
    for (const rest of [0, -1]) {
      const budget = { rest }
      expect(budgetedMinimum(bars, budget)).toBeNull()
      expect(budget.rest).toBe(rest)
    }
  })

  it('answers nothing for a board the solver gives up on or cannot solve', () => {
    expect(budgetedMinimum(numbered([upright(0, 0)]), { rest: 1 })).toBeNull()
  })
})

describe('fallbackPuzzle', () => {
  it('is the nine fixed bars, ten moves from the exit, unplayed', () => {
    expect(fallbackPuzzle()).toEqual({
      balken: numbered(FALLBACK),
      minimum: 10,
      zuege: 0,
      fertig: false,
      verlauf: [],
    })
  })
})

// The same puzzle as the straightforward generator, the fixed one standing in for its "fallback".
function straightforward(seed: number): ExitState {
  const made = referenceNewPuzzle(seeded(seed))
  return made === 'fallback' ? fallbackPuzzle() : made
}

describe('newPuzzle', () => {
  it('makes the same puzzle as the straightforward generator over 200 seeds', { timeout: 120_000 }, () => {
    for (let seed = 1; seed <= 200; seed++) {
      expect(newPuzzle(seeded(seed)), `seed ${seed}`).toEqual(straightforward(seed))
    }
  })

  it('makes the same candidates under a nearly spent budget', { timeout: 60_000 }, () => {
    // Few runs left end the growth early; both must stop at the same point.
    for (let seed = 1; seed <= 40; seed++) {
      for (const rest of [1, 2, 4, 9]) {
        const ours = { rest }
        const theirs = { rest }
        expect(generateCandidate(seeded(seed), ours), `seed ${seed}, ${rest} runs`).toEqual(
          referenceCandidate(seeded(seed), theirs),
        )
        expect(ours.rest).toBe(theirs.rest)
      }
    }
  })

  it('keeps to the rules of a generated puzzle over 200 seeds', { timeout: 120_000 }, () => {
    for (let seed = 1000; seed < 1200; seed++) {
      const puzzle = newPuzzle(seeded(seed))
      const where = `seed ${seed}: ${JSON.stringify(puzzle.balken)}`
      const [first, ...others] = puzzle.balken
      expect(first, where).toMatchObject({ id: 1, ich: true, waagerecht: true, reihe: EXIT_ROW, laenge: 2 })
      expect([0, 1, 2], where).toContain(first!.spalte)
      expect(puzzle.balken.length, where).toBeLessThanOrEqual(15)
      expect(puzzle.balken.map((bar) => bar.id)).toEqual(puzzle.balken.map((_, i) => i + 1))
      for (const bar of others) {
        expect(bar.ich, where).toBe(false)
        expect(bar.waagerecht && bar.reihe === EXIT_ROW, where).toBe(false)
      }
      const cells = puzzle.balken.flatMap(cellsOf)
      expect(new Set(cells).size, `${where}: bars overlap`).toBe(cells.length)
      for (const bar of puzzle.balken) {
        expect(bar.reihe >= 0 && bar.spalte >= 0, where).toBe(true)
        expect((bar.waagerecht ? bar.spalte : bar.reihe) + bar.laenge, where).toBeLessThanOrEqual(SIDE)
      }
      expect(puzzle).toMatchObject({ zuege: 0, fertig: false, verlauf: [] })
      expect(puzzle.minimum, where).toBeGreaterThanOrEqual(4)
      expect(puzzle.minimum, where).toBeLessThanOrEqual(20)
      expect(solvePuzzle(puzzle.balken), where).toEqual({ art: 'gefunden', laenge: puzzle.minimum })
    }
  })
})
