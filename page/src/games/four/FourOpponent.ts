// The computer's column in Vier gewinnt. Immediate wins are taken, then an iterative deepening of
// the negamax search (search.ts) ranks the columns within a time budget; at the two lower levels
// the computer now and then plays a worse column, but never one that hands the player a win.

import {
  COLUMN_ORDER,
  columnMaskHi,
  columnMaskLo,
  outHi,
  outLo,
  playableCells,
  setOf,
  threatCells,
} from './bitboard'
import { CELLS, RUNNING, type FourPosition, type RandomSource } from './rules'
import { FORCED_WIN, INFINITE, TimeOut, WIN, negamaxFour, type SearchClock } from './search'

/** How long the computer thinks, in milliseconds. */
export const DEFAULT_BUDGET = 300

/** How often each level plays another column than its best. */
const ERROR_RATES: ReadonlyMap<string, number> = new Map([
  ['leicht', 0.35],
  ['mittel', 0.12],
  ['schwer', 0],
])

/** A column as the search ranks it: its score and the random key that breaks ties. */
export interface Candidate {
  spalte: number
  wert: number
  key: number
}

export interface FourSearchResult {
  /** The column to play, null when the game is over or no column takes a disc. */
  column: number | null
  /** The columns, best first. */
  ranking: Candidate[]
  /** The deepest iteration that finished; 0 when none did (or none was needed). */
  depth: number
  /** Nodes the search visited. */
  nodes: number
  /** True when the level made the computer play another column than the best one. */
  erred: boolean
}

/** The computer's column for the side to move, or null when the game is over or the board full. */
export function chooseColumn(
  state: FourPosition,
  level: string,
  random: RandomSource,
  budget: number = DEFAULT_BUDGET,
): number | null {
  return searchFour(state, level, random, budget).column
}

/**
 * chooseColumn with everything the search found. `now` is the wall clock in milliseconds; the
 * clock is read once per 1024 nodes, so a search may run a little past its budget.
 */
export function searchFour(
  state: FourPosition,
  level: string,
  random: RandomSource,
  budget: number = DEFAULT_BUDGET,
  now: () => number = Date.now,
): FourSearchResult {
  const none: FourSearchResult = { column: null, ranking: [], depth: 0, nodes: 0, erred: false }
  if (state.ende !== RUNNING) return none

  const side = state.amZug
  setOf(state.felder, (value) => value === side)
  const eLo = outLo
  const eHi = outHi
  setOf(state.felder, (value) => value !== 0)
  const oLo = outLo
  const oHi = outHi
  playableCells(oLo, oHi)
  const lLo = outLo
  const lHi = outHi

  // Each candidate with its playable cell.
  const columns: { spalte: number; lo: number; hi: number }[] = []
  for (const c of COLUMN_ORDER) {
    const lo = lLo & columnMaskLo(c)
    const hi = lHi & columnMaskHi(c)
    if ((lo | hi) !== 0) columns.push({ spalte: c, lo, hi })
  }
  if (columns.length === 0) return none
  if (columns.length === 1) {
    const only = { spalte: columns[0]!.spalte, wert: 0, key: 0 }
    return { ...none, column: only.spalte, ranking: [only] }
  }

  const bLo = eLo ^ oLo
  const bHi = eHi ^ oHi
  const keys = columns.map(() => random())
  threatCells(eLo, eHi, oLo, oHi)
  const wLo = outLo & lLo
  const wHi = outHi & lHi
  threatCells(bLo, bHi, oLo, oHi)
  const tbLo = outLo
  const tbHi = outHi
  const winsAtOnce = columns.map(({ lo, hi }) => ((lo & wLo) | (hi & wHi)) !== 0)

  let ranking: Candidate[] = columns.map(({ spalte }, i) => ({
    spalte,
    wert: winsAtOnce[i] ? WIN : keys[i]!,
    key: keys[i]!,
  }))
  let depth = 0
  const clock: SearchClock = { frist: now() + budget, knoten: 0, now }
  for (let d = 1; d <= CELLS; d++) {
    let scored: Candidate[]
    try {
      scored = columns.map(({ spalte, lo, hi }, i) => ({
        spalte,
        wert: winsAtOnce[i]
          ? WIN
          : -negamaxFour(bLo, bHi, oLo | lo, oHi | hi, tbLo & ~lo, tbHi & ~hi, d - 1, -INFINITE, INFINITE, 1, clock),
        key: keys[i]!,
      }))
    } catch (error) {
      if (error instanceof TimeOut) break
      throw error
    }
    ranking = scored
    depth = d
    if (scored.some((candidate) => candidate.wert >= FORCED_WIN)) break
  }
  ranking.sort((a, b) => b.wert - a.wert || b.key - a.key)

  const isGift = (spalte: number): boolean => {
    const { lo, hi } = columns.find((column) => column.spalte === spalte)!
    if (((lo & wLo) | (hi & wHi)) !== 0) return false
    const nLo = oLo | lo
    const nHi = oHi | hi
    threatCells(bLo, bHi, nLo, nHi)
    const tLo = outLo
    const tHi = outHi
    playableCells(nLo, nHi)
    return ((tLo & outLo) | (tHi & outHi)) !== 0
  }
  const rate = ERROR_RATES.get(level) ?? 0
  const erred = ranking.length > 1 && random() < rate
  const column = erred ? errorColumn(ranking, isGift) : ranking[0]!.spalte
  return { column, ranking, depth, nodes: clock.knoten, erred }
}

/**
 * The column the computer plays when it errs: the best-ranked one after the first that hands the
 * other side no playable threat. When every later column is such a gift, the first column, or the
 * second when the first is a gift too.
 */
function errorColumn(ranking: readonly Candidate[], isGift: (spalte: number) => boolean): number {
  const later = ranking.slice(1).find((candidate) => !isGift(candidate.spalte))
  if (later) return later.spalte
  return isGift(ranking[0]!.spalte) ? ranking[1]!.spalte : ranking[0]!.spalte
}
