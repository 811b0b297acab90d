import { describe, expect, it } from 'vitest'
import type { Bar } from './model'
import { solvePuzzle, type SolveResult } from './solver'
import { FALLBACK, across, numbered, red, upright } from './testing/fixtures'
import { referenceSolve, seeded } from './testing/reference'

const found = (laenge: number): SolveResult => ({ art: 'gefunden', laenge })

describe('solvePuzzle', () => {
  // The red bar, then a blocker standing in its way that steps aside in one move.
  const twoMoves = numbered([red(0), upright(2, 3)])
  const cases: { name: string; bars: Bar[]; budget: number; expected: SolveResult }[] = [
    { name: 'already at the exit', bars: numbered([red(4)]), budget: 1, expected: found(0) },
    { name: 'no red bar', bars: numbered([across(2, 0), upright(0, 5)]), budget: Infinity, expected: { art: 'unloesbar' } },
    { name: 'a free way out', bars: numbered([red(1)]), budget: 1, expected: found(1) },
    { name: 'two moves with a budget of 1', bars: twoMoves, budget: 1, expected: { art: 'aufgegeben' } },
    { name: 'two moves without a budget', bars: twoMoves, budget: Infinity, expected: found(2) },
    {
      // A bar lying in the exit row in front of the red one can never leave it.
      name: 'a bar across the exit row',
      bars: numbered([red(0), across(2, 3, 3), upright(0, 0)]),
      budget: Infinity,
      expected: { art: 'unloesbar' },
    },
    { name: 'the fixed puzzle', bars: numbered(FALLBACK), budget: Infinity, expected: found(10) },
    {
      // The red bar listed later than others: its index, not its place in the list, matters.
      name: 'the red bar not first',
      bars: numbered([upright(2, 3), red(0)]),
      budget: Infinity,
      expected: found(2),
    },
  ]
  it.each(cases)('$name', ({ bars, budget, expected }) => {
    expect(solvePuzzle(bars, budget)).toEqual(expected)
  })

  it('can be asked again and again with the same answer', () => {
    const bars = numbered(FALLBACK)
    expect([1, 2, 3].map(() => solvePuzzle(bars))).toEqual([found(10), found(10), found(10)])
    expect(solvePuzzle(bars, 40)).toEqual({ art: 'aufgegeben' })
    expect(solvePuzzle(bars)).toEqual(found(10))
  })
})

// Random boards of 1 to 17 bars, any of them in the exit row too: the places are drawn until the
// wanted number of bars fit.
function randomBoard(random: () => number): Bar[] {
  const pick = (n: number) => Math.min(n - 1, Math.floor(random() * n))
  const taken = new Set<number>()
  const bars: Omit<Bar, 'id'>[] = []
  const place = (bar: Omit<Bar, 'id'>) => {
    const cells = Array.from({ length: bar.laenge }, (_, k) =>
      bar.waagerecht ? bar.reihe * 6 + bar.spalte + k : (bar.reihe + k) * 6 + bar.spalte,
    )
    if (cells.some((cell) => taken.has(cell))) return
    cells.forEach((cell) => taken.add(cell))
    bars.push(bar)
  }
  place(red(pick(4)))
  const wanted = 1 + pick(17)
  for (let tries = 0; tries < 400 && bars.length < wanted; tries++) {
    const laenge = random() < 0.3 ? 3 : 2
    const line = pick(6)
    const at = pick(7 - laenge)
    place(random() < 0.5 ? across(line, at, laenge) : upright(at, line, laenge))
  }
  return numbered(bars)
}

describe('solvePuzzle against the straightforward search', () => {
  // The budget counts expanded layouts, so "aufgegeben" shows whether both expand the same
  // layouts in the same order, right up to the last one.
  it('gives the same answer on 300 random boards under budgets from 1 to none', { timeout: 120_000 }, () => {
    const random = seeded(7)
    const budgets = [1, 2, 5, 30, 250, 2500, Infinity]
    let highWord = 0
    for (let board = 0; board < 300; board++) {
      const bars = randomBoard(random)
      if (bars.length > 10) highWord++
      for (const budget of budgets) {
        expect(solvePuzzle(bars, budget), `board ${board} with budget ${budget}`).toEqual(
          referenceSolve(bars, budget),
        )
      }
    }
    expect(highWord).toBeGreaterThan(20)
  })

  it('gives up at exactly one layout short of where the straightforward search finds', { timeout: 60_000 }, () => {
    const random = seeded(11)
    for (let board = 0; board < 40; board++) {
      const bars = randomBoard(random)
      const whole = referenceSolve(bars)
      if (whole.art !== 'gefunden' || whole.laenge < 2) continue
      // The smallest budget that finds the way (the answer only improves with the budget).
      let low = 1
      let high = 1
      while (referenceSolve(bars, high).art !== 'gefunden') high *= 2
      while (low < high) {
        const middle = Math.floor((low + high) / 2)
        if (referenceSolve(bars, middle).art === 'gefunden') high = middle
        else low = middle + 1
      }
      expect(solvePuzzle(bars, high - 1)).toEqual({ art: 'aufgegeben' })
      expect(solvePuzzle(bars, high)).toEqual(whole)
    }
  })
})
