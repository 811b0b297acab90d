// A straightforward generator and solver for Ausfahrt, for the tests and the benchmark only: bar
// lists, a set of number keys, a fresh grid per layout and a new array for every successor. The
// page's engine must make exactly the same puzzles from the same random numbers, only faster.

import type { Bar, ExitState, Puzzle, RandomSource } from '../model'
import type { SolveResult } from '../solver'

export { seeded } from '../../../testing/seeded'

type Placement = Omit<Bar, 'id'>

const pos = (bar: Placement) => (bar.waagerecht ? bar.spalte : bar.reihe)

function cells(bar: Placement): number[] {
  const out: number[] = []
  for (let k = 0; k < bar.laenge; k++) {
    out.push(bar.waagerecht ? bar.reihe * 6 + bar.spalte + k : (bar.reihe + k) * 6 + bar.spalte)
  }
  return out
}

function grid(bars: readonly Placement[]): boolean[] {
  const taken = new Array<boolean>(36).fill(false)
  for (const bar of bars) for (const cell of cells(bar)) taken[cell] = true
  return taken
}

export function referenceSolve(bars: readonly Placement[], budget = Infinity): SolveResult {
  // The compact form: each bar's line, length and position; the red bar's index.
  const red = bars.findIndex((bar) => bar.ich)
  if (red < 0) return { art: 'unloesbar' }
  const across = bars.map((bar) => bar.waagerecht)
  const fixed = bars.map((bar) => (bar.waagerecht ? bar.reihe : bar.spalte))
  const length = bars.map((bar) => bar.laenge)
  const start = bars.map(pos)
  if (start[red]! + length[red]! === 6) return { art: 'gefunden', laenge: 0 }
  const cell = (i: number, at: number) => (across[i] ? fixed[i]! * 6 + at : at * 6 + fixed[i]!)
  const keyOf = (layout: number[]) => layout.reduce((key, p) => key * 6 + p, 0)
  const seen = new Set([keyOf(start)])
  let frontier = [start]
  let depth = 0
  let expanded = 0
  while (frontier.length > 0) {
    depth++
    const next: number[][] = []
    for (const layout of frontier) {
      expanded++
      if (expanded > budget) return { art: 'aufgegeben' }
      const taken = new Array<number>(36).fill(0)
      layout.forEach((p, i) => {
        for (let k = 0; k < length[i]!; k++) taken[cell(i, p + k)] = 1
      })
      for (let i = 0; i < layout.length; i++) {
        const p = layout[i]!
        const reached: number[] = []
        for (let q = p - 1; q >= 0 && !taken[cell(i, q)]; q--) reached.push(q)
        for (let q = p + 1; q + length[i]! <= 6 && !taken[cell(i, q + length[i]! - 1)]; q++) reached.push(q)
        for (const q of reached) {
          const successor = layout.slice()
          successor[i] = q
          const key = keyOf(successor)
          if (seen.has(key)) continue
          seen.add(key)
          if (successor[red]! + length[red]! === 6) return { art: 'gefunden', laenge: depth }
          next.push(successor)
        }
      }
    }
    frontier = next
  }
  return { art: 'unloesbar' }
}

const randomIndex = (random: RandomSource, n: number) => Math.min(n - 1, Math.floor(random() * n))

function shuffle<T>(list: T[], random: RandomSource): void {
  for (let i = list.length - 1; i >= 1; i--) {
    const j = randomIndex(random, i + 1)
    ;[list[i], list[j]] = [list[j]!, list[i]!]
  }
}

const number = (bars: readonly Placement[]): Bar[] => bars.map((bar, i) => ({ ...bar, id: i + 1 }))

function budgeted(bars: readonly Placement[], budget: { rest: number }): number | null {
  if (budget.rest <= 0) return null
  budget.rest--
  const result = referenceSolve(number(bars), 2500)
  return result.art === 'gefunden' ? result.laenge : null
}

const fits = (bars: readonly Placement[], bar: Placement) => {
  const taken = grid(bars)
  return cells(bar).every((cell) => !taken[cell])
}

export function referenceCandidate(random: RandomSource, budget: { rest: number }): Puzzle | null {
  const target = 8 + randomIndex(random, 7)
  const m = randomIndex(random, 3)
  const bars: Placement[] = [{ reihe: 2, spalte: m, laenge: 2, waagerecht: true, ich: true }]
  const columns: number[] = []
  for (let c = m + 2; c <= 5; c++) columns.push(c)
  shuffle(columns, random)
  let blockers = 0
  for (const column of columns) {
    if (blockers === 2) break
    const laenge = random() < 0.3 ? 3 : 2
    const tops: number[] = []
    for (let top = 2 - laenge + 1; top <= 2; top++) {
      if (fits(bars, { reihe: top, spalte: column, laenge, waagerecht: false, ich: false })) tops.push(top)
    }
    if (tops.length === 0) continue
    bars.push({ reihe: tops[randomIndex(random, tops.length)]!, spalte: column, laenge, waagerecht: false, ich: false })
    blockers++
  }
  const first = budgeted(bars, budget)
  if (first === null) return null
  let minimum = first
  let equalSteps = 0
  while (minimum < target && bars.length < 15 && budget.rest > 0) {
    const free: Placement[] = []
    for (const waagerecht of [true, false]) {
      for (const laenge of [2, 3]) {
        for (let line = 0; line <= 5; line++) {
          if (waagerecht && line === 2) continue
          for (let p = 0; p <= 6 - laenge; p++) {
            const bar = waagerecht
              ? { reihe: line, spalte: p, laenge, waagerecht, ich: false }
              : { reihe: p, spalte: line, laenge, waagerecht, ich: false }
            if (fits(bars, bar)) free.push(bar)
          }
        }
      }
    }
    shuffle(free, random)
    const kept = free.slice(0, 6)
    if (kept.length === 0) break
    let best: Placement | null = null
    let bestMinimum = minimum
    let equal: Placement | null = null
    for (const bar of kept) {
      if (budget.rest <= 0) break
      const r = budgeted([...bars, bar], budget)
      if (r === null || r > 20) continue
      if (r > bestMinimum) {
        best = bar
        bestMinimum = r
      } else if (r === minimum && equal === null) {
        equal = bar
      }
    }
    if (best !== null) {
      bars.push(best)
      minimum = bestMinimum
    } else if (equal !== null && equalSteps < 3) {
      bars.push(equal)
      equalSteps++
    } else {
      break
    }
  }
  return { balken: number(bars), minimum }
}

export function referenceNewPuzzle(random: RandomSource): ExitState | 'fallback' {
  const budget = { rest: 220 }
  let standBy: Puzzle | null = null
  while (budget.rest > 0) {
    const c = referenceCandidate(random, budget)
    if (c === null) continue
    if (c.minimum >= 8 && c.minimum <= 20) return start(c)
    if (c.minimum >= 4 && (standBy === null || c.minimum > standBy.minimum)) standBy = c
  }
  return standBy !== null ? start(standBy) : 'fallback'
}

const start = (puzzle: Puzzle): ExitState => ({ ...puzzle, zuege: 0, fertig: false, verlauf: [] })
