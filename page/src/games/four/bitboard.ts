// Bitboards of Vier gewinnt for the opponent's search.
//
// A set of cells is a 49-bit number: column c owns the bits 7c to 7c + 6, bit 7c + h being the
// cell at height h (0 = bottom row). The top bit of every column is a spare that never holds a
// disc, so that a shift never carries a line from one column into the next:
//
//   height 6   6 13 20 27 | 34 41 48   (spare)
//   height 5   5 12 19 26 | 33 40 47
//     ...
//   height 0   0  7 14 21 | 28 35 42
//             col 0 .. 3  | col 4 .. 6
//             ---- lo ----  ---- hi ----
//
// JavaScript has no fast 64-bit integer (BigInt bitboards are several times slower), so a set is
// kept as two small integers: lo holds the bits 0 to 27 (columns 0 to 3), hi the bits 28 to 48
// (columns 4 to 6) as its bits 0 to 20. Splitting at a column boundary means that adding the
// bottom row (which finds the playable cells) never carries from one half into the other, and
// both halves stay below 2^30, the range that V8 keeps as small integers.
//
// Functions that answer a set write it to `outLo` / `outHi` instead of allocating a pair; the
// caller copies them into locals at once.

import { COLUMNS, ROWS } from './rules'

export const LO_BITS = 28
export const LO_MASK = (1 << LO_BITS) - 1

const COLUMN_CELLS = (1 << ROWS) - 1 // the 6 cell bits of a column at its height 0

/** The 6 cell bits of column c, as the half that holds them. */
export function columnMaskLo(c: number): number {
  return c < 4 ? COLUMN_CELLS << (7 * c) : 0
}
export function columnMaskHi(c: number): number {
  return c < 4 ? 0 : COLUMN_CELLS << (7 * (c - 4))
}

function maskOf(columns: readonly number[], half: (c: number) => number): number {
  return columns.reduce((mask, c) => mask | half(c), 0)
}
const ALL_COLUMNS = [0, 1, 2, 3, 4, 5, 6]

export const BOARD_LO = maskOf(ALL_COLUMNS, columnMaskLo)
export const BOARD_HI = maskOf(ALL_COLUMNS, columnMaskHi)
export const BOTTOM_LO = 1 | (1 << 7) | (1 << 14) | (1 << 21)
export const BOTTOM_HI = 1 | (1 << 7) | (1 << 14)
export const CENTRE_LO = columnMaskLo(3)
export const NEAR_CENTRE_LO = columnMaskLo(2)
export const NEAR_CENTRE_HI = columnMaskHi(4)

/** Columns by distance from the centre; of two at the same distance the left one first. */
export const COLUMN_ORDER: readonly number[] = [3, 2, 4, 1, 5, 0, 6]

export let outLo = 0
export let outHi = 0

/** Counts the set bits of a 32-bit integer. */
export function popcount(x: number): number {
  x = x - ((x >>> 1) & 0x55555555)
  x = (x & 0x33333333) + ((x >>> 2) & 0x33333333)
  x = (x + (x >>> 4)) & 0x0f0f0f0f
  return Math.imul(x, 0x01010101) >>> 24
}

// Shifts of a whole set by s bits, 0 < s < 28, one half at a time. A shift to the left moves every
// bit to a higher number. Bits pushed past bit 48 are left as garbage in hi: every result below is
// taken AND the board mask in the end.
const shlLo = (lo: number, s: number) => (lo << s) & LO_MASK
const shlHi = (lo: number, hi: number, s: number) => (hi << s) | (lo >>> (LO_BITS - s))
const shrLo = (lo: number, hi: number, s: number) => (lo >>> s) | ((hi << (LO_BITS - s)) & LO_MASK)
const shrHi = (hi: number, s: number) => hi >>> s

/**
 * The empty cells at which the discs P would complete four in a line, given the occupied set O:
 * three discs directly below, or for each line (shift 6, 7 and 8) three discs on one side, two on
 * one side and one on the other. Answered in outLo / outHi.
 */
export function threatCells(pLo: number, pHi: number, oLo: number, oHi: number): void {
  // Vertical: X − 1, X − 2, X − 3.
  let rLo = shlLo(pLo, 1) & shlLo(pLo, 2) & shlLo(pLo, 3)
  let rHi = shlHi(pLo, pHi, 1) & shlHi(pLo, pHi, 2) & shlHi(pLo, pHi, 3)
  for (let s = 6; s <= 8; s++) {
    // X − s and X − 2s; with X − 3s or with X + s.
    let twoLo = shlLo(pLo, s) & shlLo(pLo, 2 * s)
    let twoHi = shlHi(pLo, pHi, s) & shlHi(pLo, pHi, 2 * s)
    rLo |= twoLo & (shlLo(pLo, 3 * s) | shrLo(pLo, pHi, s))
    rHi |= twoHi & (shlHi(pLo, pHi, 3 * s) | shrHi(pHi, s))
    // X + s and X + 2s; with X + 3s or with X − s.
    twoLo = shrLo(pLo, pHi, s) & shrLo(pLo, pHi, 2 * s)
    twoHi = shrHi(pHi, s) & shrHi(pHi, 2 * s)
    rLo |= twoLo & (shrLo(pLo, pHi, 3 * s) | shlLo(pLo, s))
    rHi |= twoHi & (shrHi(pHi, 3 * s) | shlHi(pLo, pHi, s))
  }
  outLo = rLo & BOARD_LO & ~oLo
  outHi = rHi & BOARD_HI & ~oHi
}

/** The lowest empty cell of every column that is not full. Answered in outLo / outHi. */
export function playableCells(oLo: number, oHi: number): void {
  outLo = (oLo + BOTTOM_LO) & BOARD_LO
  outHi = (oHi + BOTTOM_HI) & BOARD_HI
}

/** Each cell directly below one of the set's cells (the set shifted right by 1). */
export function cellsBelow(lo: number, hi: number): void {
  outLo = shrLo(lo, hi, 1)
  outHi = shrHi(hi, 1)
}

/** The bit of a `felder` index (row × 7 + column, row 0 at the top): column × 7 + (5 − row). */
export function bitOfIndex(index: number): number {
  const row = Math.floor(index / COLUMNS)
  const column = index % COLUMNS
  return column * 7 + (ROWS - 1 - row)
}

/** The set of the cells of `felder` for which `holds` is true. Answered in outLo / outHi. */
export function setOf(felder: readonly number[], holds: (value: number) => boolean): void {
  let lo = 0
  let hi = 0
  for (let index = 0; index < COLUMNS * ROWS; index++) {
    if (!holds(felder[index]!)) continue
    const bit = bitOfIndex(index)
    if (bit < LO_BITS) lo |= 1 << bit
    else hi |= 1 << (bit - LO_BITS)
  }
  outLo = lo
  outHi = hi
}
