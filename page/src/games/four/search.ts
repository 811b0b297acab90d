// The opponent's look-ahead: a negamax alpha-beta search over two bitboards (see bitboard.ts) with
// forced replies, and the evaluation at its horizon. No move lists: candidates, wins, threats and
// forced replies are mask operations, and columns are tried centre first.
//
// This is the hottest code of the page: it visits millions of nodes within the computer's 300 ms.
// So the masks it needs at every node are written as numbers in the functions that use them
// (an imported or module-level constant is a load and a check at every use in V8; a number is
// part of the instruction), nothing is allocated per node, and the node counter lives in a
// module variable rather than in the clock object.

import { threatsHi, threatsLo } from './bitboard'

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

/**
 * Score of a position from the side to move's view: threats first, then central discs:
 * 20 × (threat cells of A − those of B) + 6 × (discs of A − discs of B in column 3)
 * + 2 × (discs of A − discs of B in columns 2 and 4).
 *
 * It runs at every node on the search's horizon, so the bit counts are written out here rather
 * than called: each is the sum of the bits in 2-bit fields, then 4-bit fields, then bytes, which a
 * multiply adds up in the top byte. The two halves of a set are added at the 4-bit fields (up to 8
 * each), where they cannot carry.
 */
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
  // A side's central discs as one number whose bit count is what they weigh, in 6-bit fields:
  // column 2 (low half, bits 14 to 19) once, column 4 (high half, bits 0 to 5) once and column 3
  // (low half, bits 21 to 26) three times.
  let centreA = ((aLo >>> 14) & 0x3f) | ((aHi & 0x3f) << 6) | (Math.imul((aLo >>> 21) & 0x3f, 0x1041) << 12)
  let centreB = ((bLo >>> 14) & 0x3f) | ((bHi & 0x3f) << 6) | (Math.imul((bLo >>> 21) & 0x3f, 0x1041) << 12)
  // 2-bit fields.
  taLo -= (taLo >>> 1) & 0x55555555
  taHi -= (taHi >>> 1) & 0x55555555
  tbLo -= (tbLo >>> 1) & 0x55555555
  tbHi -= (tbHi >>> 1) & 0x55555555
  centreA -= (centreA >>> 1) & 0x55555555
  centreB -= (centreB >>> 1) & 0x55555555
  // 4-bit fields.
  let threatsA = (taLo & 0x33333333) + ((taLo >>> 2) & 0x33333333) + (taHi & 0x33333333) + ((taHi >>> 2) & 0x33333333)
  let threatsB = (tbLo & 0x33333333) + ((tbLo >>> 2) & 0x33333333) + (tbHi & 0x33333333) + ((tbHi >>> 2) & 0x33333333)
  centreA = (centreA & 0x33333333) + ((centreA >>> 2) & 0x33333333)
  centreB = (centreB & 0x33333333) + ((centreB >>> 2) & 0x33333333)
  // Bytes, then their sum.
  threatsA = Math.imul((threatsA + (threatsA >>> 4)) & 0x0f0f0f0f, 0x01010101) >>> 24
  threatsB = Math.imul((threatsB + (threatsB >>> 4)) & 0x0f0f0f0f, 0x01010101) >>> 24
  centreA = Math.imul((centreA + (centreA >>> 4)) & 0x0f0f0f0f, 0x01010101) >>> 24
  centreB = Math.imul((centreB + (centreB >>> 4)) & 0x0f0f0f0f, 0x01010101) >>> 24
  return 20 * (threatsA - threatsB) + 2 * (centreA - centreB)
}

// The running search: its node counter, its deadline and its clock. negamaxFour copies them from
// the clock and back; one search runs at a time (the page and the worker are single-threaded, and
// the search calls nothing that could start another).
let knoten = 0
let frist = 0
let running: SearchClock | null = null
/** ply + depth, the same at every node of one negamaxFour call: the ply of a node is horizon − depth. */
let horizon = 0

/**
 * The value of a position for the side to move (discs A, occupied O), searched `depth` discs deep.
 * `ply` is the distance from the root: a nearer win scores higher. TA is the set of threat cells
 * of the side to move, which the caller knows already: its disc only took a cell away from the
 * threats this side had before (see the column steps in negamax).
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
  knoten = clock.knoten
  frist = clock.frist
  running = clock
  horizon = ply + depth
  try {
    return negamax(aLo, aHi, oLo, oHi, taLo, taHi, depth, alpha, beta)
  } finally {
    clock.knoten = knoten
    running = null
  }
}

/** Reads the wall clock (the clock sees the node count first); throws TimeOut past the deadline. */
function readClock(): void {
  const clock = running!
  clock.knoten = knoten
  if (clock.now() > frist) throw new TimeOut()
}

function negamax(
  aLo: number,
  aHi: number,
  oLo: number,
  oHi: number,
  taLo: number,
  taHi: number,
  depth: number,
  alpha: number,
  beta: number,
): number {
  const BOARD_LO = 0x7efdfbf // the cells of columns 0 to 3
  const BOARD_HI = 0xfdfbf // the cells of columns 4 to 6
  const BOTTOM_LO = 0x204081 // height 0 of columns 0 to 3
  const BOTTOM_HI = 0x4081 // height 0 of columns 4 to 6
  const WIN_SCORE = 100000 // WIN

  const visited = knoten
  knoten = visited + 1
  if ((visited & 1023) === 0) readClock()

  const lLo = (oLo + BOTTOM_LO) & BOARD_LO // the playable cells
  const lHi = (oHi + BOTTOM_HI) & BOARD_HI
  if ((lLo | lHi) === 0) return 0 // the board is full

  if (((taLo & lLo) | (taHi & lHi)) !== 0) return WIN_SCORE - (horizon - depth) // wins with this disc

  const bLo = aLo ^ oLo
  const bHi = aHi ^ oHi
  const tbLo = threatsLo(bLo, bHi) & BOARD_LO & ~oLo
  const tbHi = threatsHi(bLo, bHi) & BOARD_HI & ~oHi
  if (depth === 0) return evaluateFour(aLo, aHi, bLo, bHi, taLo, taHi, tbLo, tbHi)

  let cLo = lLo
  let cHi = lHi
  const fLo = tbLo & lLo
  const fHi = tbHi & lHi
  if ((fLo | fHi) !== 0) {
    // The other side wins next wherever it is not stopped; two such cells cannot both be stopped.
    if (((fLo & (fLo - 1)) | (fHi & (fHi - 1))) !== 0 || (fLo !== 0 && fHi !== 0)) return -WIN_SCORE + (horizon - depth) + 1
    cLo = fLo
    cHi = fHi
  }
  // A disc right below a threat of the other side lets it win on top (the threats shifted down).
  cLo &= ~((tbLo >>> 1) | (tbHi << 27))
  cHi &= ~(tbHi >>> 1)
  if ((cLo | cHi) === 0) return -WIN_SCORE + (horizon - depth) + 1

  // The columns centre first: 3, 2, 4, 1, 5, 0, 6. Columns 0 to 3 lie in the low half at bits 7c,
  // columns 4 to 6 in the high half at 7(c − 4). The other side, to move next, keeps its threats
  // but for the cell just taken. A cut-off can only follow a rise of alpha (alpha < beta on entry).
  // The seven steps are written out: as a loop, its control cost more than the steps themselves.
  // Negations are written 0 − x: −x of 0 is −0, which is no integer to the engine.
  const below = depth - 1
  const childAlpha = 0 - beta
  let best = -(1 << 29) // −INFINITE
  let score = 0
  let move = cLo & 0x7e00000 // column 3
  if (move !== 0) {
    score = 0 - negamax(bLo, bHi, oLo | move, oHi, tbLo & ~move, tbHi, below, childAlpha, 0 - alpha)
    if (score > best) {
      best = score
      if (best > alpha && (alpha = best) >= beta) return best
    }
  }
  move = cLo & 0xfc000 // column 2
  if (move !== 0) {
    score = 0 - negamax(bLo, bHi, oLo | move, oHi, tbLo & ~move, tbHi, below, childAlpha, 0 - alpha)
    if (score > best) {
      best = score
      if (best > alpha && (alpha = best) >= beta) return best
    }
  }
  move = cHi & 0x3f // column 4
  if (move !== 0) {
    score = 0 - negamax(bLo, bHi, oLo, oHi | move, tbLo, tbHi & ~move, below, childAlpha, 0 - alpha)
    if (score > best) {
      best = score
      if (best > alpha && (alpha = best) >= beta) return best
    }
  }
  move = cLo & 0x1f80 // column 1
  if (move !== 0) {
    score = 0 - negamax(bLo, bHi, oLo | move, oHi, tbLo & ~move, tbHi, below, childAlpha, 0 - alpha)
    if (score > best) {
      best = score
      if (best > alpha && (alpha = best) >= beta) return best
    }
  }
  move = cHi & 0x1f80 // column 5
  if (move !== 0) {
    score = 0 - negamax(bLo, bHi, oLo, oHi | move, tbLo, tbHi & ~move, below, childAlpha, 0 - alpha)
    if (score > best) {
      best = score
      if (best > alpha && (alpha = best) >= beta) return best
    }
  }
  move = cLo & 0x3f // column 0
  if (move !== 0) {
    score = 0 - negamax(bLo, bHi, oLo | move, oHi, tbLo & ~move, tbHi, below, childAlpha, 0 - alpha)
    if (score > best) {
      best = score
      if (best > alpha && (alpha = best) >= beta) return best
    }
  }
  move = cHi & 0xfc000 // column 6
  if (move !== 0) {
    score = 0 - negamax(bLo, bHi, oLo, oHi | move, tbLo, tbHi & ~move, below, childAlpha, 0 - alpha)
    if (score > best) {
      best = score
      if (best > alpha && (alpha = best) >= beta) return best
    }
  }
  return best
}
