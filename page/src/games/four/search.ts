// The opponent's look-ahead: a negamax alpha-beta search over two bitboards (see bitboard.ts) with
// forced replies, and the evaluation at its horizon. No move lists: candidates, wins, threats and
// forced replies are mask operations, and columns are tried centre first.

import {
  CENTRE_LO,
  COLUMN_ORDER,
  NEAR_CENTRE_HI,
  NEAR_CENTRE_LO,
  cellsBelow,
  columnMaskHi,
  columnMaskLo,
  outHi,
  outLo,
  playableCells,
  popcount,
  threatCells,
} from './bitboard'

export const WIN = 100000
/** The search stops deepening once a score says a win is forced. */
export const FORCED_WIN = WIN - 42
/** Stands for infinity in the alpha-beta window; larger than every score. */
export const INFINITE = 1 << 29

/** The clock of one search: the deadline on the wall clock and the nodes visited so far. */
export interface SearchClock {
  frist: number
  knoten: number
  now: () => number
}

/** Thrown when the clock runs out; it unwinds the whole search. */
export class TimeOut extends Error {
  constructor() {
    super('time out')
  }
}

// Columns in search order, as the halves of their cell masks.
const ORDER_LO = COLUMN_ORDER.map(columnMaskLo)
const ORDER_HI = COLUMN_ORDER.map(columnMaskHi)

/** Score of a position from the side to move's view: threats first, then central discs. */
export function evaluateFour(
  aLo: number,
  aHi: number,
  bLo: number,
  bHi: number,
  taLo: number,
  taHi: number,
  tbLo: number,
  tbHi: number,
): number {
  const threats = popcount(taLo) + popcount(taHi) - popcount(tbLo) - popcount(tbHi)
  const centre = popcount(aLo & CENTRE_LO) - popcount(bLo & CENTRE_LO)
  const nearCentre =
    popcount(aLo & NEAR_CENTRE_LO) +
    popcount(aHi & NEAR_CENTRE_HI) -
    popcount(bLo & NEAR_CENTRE_LO) -
    popcount(bHi & NEAR_CENTRE_HI)
  return 20 * threats + 6 * centre + 2 * nearCentre
}

/**
 * The value of a position for the side to move (discs A, occupied O), searched `depth` discs deep.
 * `ply` is the distance from the root: a nearer win scores higher. TA is the set of threat cells
 * of the side to move, which the caller knows already: its disc only took a cell away from the
 * threats this side had before (see the loop below).
 */
export function negamaxFour(
  aLo: number,
  aHi: number,
  oLo: number,
  oHi: number,
  taLo: number,
  taHi: number,
  depth: number,
  alpha: number,
  beta: number,
  ply: number,
  clock: SearchClock,
): number {
  const visited = clock.knoten
  clock.knoten = visited + 1
  if ((visited & 1023) === 0 && clock.now() > clock.frist) throw new TimeOut()

  playableCells(oLo, oHi)
  const lLo = outLo
  const lHi = outHi
  if ((lLo | lHi) === 0) return 0 // the board is full

  if (((taLo & lLo) | (taHi & lHi)) !== 0) return WIN - ply // wins with this disc

  const bLo = aLo ^ oLo
  const bHi = aHi ^ oHi
  threatCells(bLo, bHi, oLo, oHi)
  const tbLo = outLo
  const tbHi = outHi
  if (depth === 0) return evaluateFour(aLo, aHi, bLo, bHi, taLo, taHi, tbLo, tbHi)

  let cLo = lLo
  let cHi = lHi
  const fLo = tbLo & lLo
  const fHi = tbHi & lHi
  if ((fLo | fHi) !== 0) {
    // The other side wins next wherever it is not stopped; two such cells cannot both be stopped.
    if (popcount(fLo) + popcount(fHi) > 1) return -WIN + ply + 1
    cLo = fLo
    cHi = fHi
  }
  // A disc right below a threat of the other side lets it win on top.
  cellsBelow(tbLo, tbHi)
  cLo &= ~outLo
  cHi &= ~outHi
  if ((cLo | cHi) === 0) return -WIN + ply + 1

  let best = -INFINITE
  for (let i = 0; i < 7; i++) {
    const moveLo = cLo & ORDER_LO[i]!
    const moveHi = cHi & ORDER_HI[i]!
    if ((moveLo | moveHi) === 0) continue
    // The other side, to move next, keeps its threats but for the cell just taken.
    const score = -negamaxFour(
      bLo,
      bHi,
      oLo | moveLo,
      oHi | moveHi,
      tbLo & ~moveLo,
      tbHi & ~moveHi,
      depth - 1,
      -beta,
      -alpha,
      ply + 1,
      clock,
    )
    if (score > best) best = score
    if (best > alpha) alpha = best
    if (alpha >= beta) break
  }
  return best
}
