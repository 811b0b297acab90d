import { expect, it } from 'vitest'
import { COLUMN_ORDER, cellsBelow, columnMaskHi, columnMaskLo, outHi, outLo, playableCells, popcount, setOf, threatCells } from './bitboard'
import { INFINITE, WIN, evaluateFour, negamaxFour, type SearchClock } from './search'
import { randomPosition } from './testBoards'

/**
 * The search step by step as it reads, working out both sides' threats at every node; the page's
 * search hands the threats of the side to move down from the node above instead.
 */
function plainNegamax(aLo: number, aHi: number, oLo: number, oHi: number, depth: number, alpha: number, beta: number, ply: number, clock: { knoten: number }): number {
  clock.knoten++
  playableCells(oLo, oHi)
  const [lLo, lHi] = [outLo, outHi]
  if ((lLo | lHi) === 0) return 0
  threatCells(aLo, aHi, oLo, oHi)
  const [taLo, taHi] = [outLo, outHi]
  if ((taLo & lLo) | (taHi & lHi)) return WIN - ply
  const [bLo, bHi] = [aLo ^ oLo, aHi ^ oHi]
  threatCells(bLo, bHi, oLo, oHi)
  const [tbLo, tbHi] = [outLo, outHi]
  if (depth === 0) return evaluateFour(aLo, aHi, bLo, bHi, taLo, taHi, tbLo, tbHi)
  let [cLo, cHi] = [lLo, lHi]
  const [fLo, fHi] = [tbLo & lLo, tbHi & lHi]
  if (fLo | fHi) {
    if (popcount(fLo) + popcount(fHi) >= 2) return -WIN + ply + 1
    ;[cLo, cHi] = [fLo, fHi]
  }
  cellsBelow(tbLo, tbHi)
  cLo &= ~outLo
  cHi &= ~outHi
  if ((cLo | cHi) === 0) return -WIN + ply + 1
  let best = -INFINITE
  for (const column of COLUMN_ORDER) {
    const [mLo, mHi] = [cLo & columnMaskLo(column), cHi & columnMaskHi(column)]
    if ((mLo | mHi) === 0) continue
    best = Math.max(best, -plainNegamax(bLo, bHi, oLo | mLo, oHi | mHi, depth - 1, -beta, -alpha, ply + 1, clock))
    alpha = Math.max(alpha, best)
    if (alpha >= beta) break
  }
  return best
}


it('scores and counts nodes as the search reads, on many positions and depths', () => {
  for (let seed = 1; seed <= 120; seed++) {
    const { felder, amZug } = randomPosition(seed, 4 + (seed % 28))
    setOf(felder, (v) => v === amZug)
    const [aLo, aHi] = [outLo, outHi]
    setOf(felder, (v) => v !== 0)
    const [oLo, oHi] = [outLo, outHi]
    threatCells(aLo, aHi, oLo, oHi)
    const [taLo, taHi] = [outLo, outHi]
    const depth = 1 + (seed % 7)
    const plain = { knoten: 0 }
    const clock: SearchClock = { frist: Infinity, knoten: 0, now: () => 0 }
    const expected = plainNegamax(aLo, aHi, oLo, oHi, depth, -INFINITE, INFINITE, 0, plain)
    const got = negamaxFour(aLo, aHi, oLo, oHi, taLo, taHi, depth, -INFINITE, INFINITE, 0, clock)
    // Scores compare as numbers: the plain search's negation may give −0 where the page's gives 0.
    expect([got + 0, clock.knoten], `seed ${seed}, depth ${depth}`).toEqual([expected + 0, plain.knoten])
  }
})

it('evaluates threats and central discs as the formula reads, on many positions', () => {
  const count = (lo: number, hi: number) => popcount(lo) + popcount(hi)
  const column = (lo: number, hi: number, c: number) => count(lo & columnMaskLo(c), hi & columnMaskHi(c))
  for (let seed = 1; seed <= 300; seed++) {
    const { felder, amZug } = randomPosition(seed, seed % 40)
    setOf(felder, (v) => v === amZug)
    const [aLo, aHi] = [outLo, outHi]
    setOf(felder, (v) => v !== 0)
    const [oLo, oHi] = [outLo, outHi]
    const [bLo, bHi] = [aLo ^ oLo, aHi ^ oHi]
    threatCells(aLo, aHi, oLo, oHi)
    const [taLo, taHi] = [outLo, outHi]
    threatCells(bLo, bHi, oLo, oHi)
    const [tbLo, tbHi] = [outLo, outHi]
    const expected =
      20 * (count(taLo, taHi) - count(tbLo, tbHi)) +
      6 * (column(aLo, aHi, 3) - column(bLo, bHi, 3)) +
      2 * (column(aLo, aHi, 2) + column(aLo, aHi, 4) - column(bLo, bHi, 2) - column(bLo, bHi, 4))
    expect(evaluateFour(aLo, aHi, bLo, bHi, taLo, taHi, tbLo, tbHi), `seed ${seed}`).toBe(expected)
  }
})
