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
// The search's recursion (search.ts) writes these masks as numbers; its tests check it against a
// search built on the functions here.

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

// The threat cells of a set P, one half at a time and before the final mask. For each half only
// its board bits matter; the bits above them hold garbage (shifted past the half, or in from the
// other half) that the caller's AND with the board mask removes. Each half answers a plain number,
// so the search computes threats without writing a pair anywhere.
//
// For each line with step s (6, 7, 8), "down k" is P shifted left by k × s (bit X holds X − ks)
// and "up k" P shifted right by k × s (bit X holds X + ks); X is a threat of that line when
//   down1 & down2 & (down3 | up1)   (X − s, X − 2s and X − 3s or X + s)
//   up1 & up2 & (up3 | down1)       (X + s, X + 2s and X + 3s or X − s).
// Vertical lines never cross the halves: the low half's top bit is column 3's spare, always
// empty, and every vertical four that would reach across lies on it.
//
// Shifts within a half are one operation (lo << d, hi >>> d). Shifts across the halves take
// three, so each half first reads a few 32-bit windows of the whole set and takes the other
// shifts from them with one more shift: a window still holds the bits a half needs when shifted
// a little further (up to 5 bits for the low half, whose cells are its bits 0 to 26; up to 12
// for the high half, whose cells are its bits 0 to 19). These run at every node of the search.

/** The threat cells of P in the low half, unmasked (see above). */
export function threatsLo(pLo: number, pHi: number): number {
  // Bit t of wJ is bit t + J of the whole set.
  const w6 = (pLo >>> 6) | (pHi << 22)
  const w12 = (pLo >>> 12) | (pHi << 16)
  const w18 = (pLo >>> 18) | (pHi << 10)
  const w24 = (pLo >>> 24) | (pHi << 4)
  const vertical = (pLo << 1) & (pLo << 2) & (pLo << 3)
  let down1 = pLo << 6 // diagonal rising to the left: s = 6
  let up1 = w6
  const risingLeft = (down1 & (pLo << 12) & ((pLo << 18) | up1)) | (up1 & w12 & (w18 | down1))
  down1 = pLo << 7 // horizontal: s = 7
  up1 = w6 >>> 1
  const horizontal = (down1 & (pLo << 14) & ((pLo << 21) | up1)) | (up1 & (w12 >>> 2) & ((w18 >>> 3) | down1))
  down1 = pLo << 8 // diagonal rising to the right: s = 8
  up1 = w6 >>> 2
  const risingRight = (down1 & (pLo << 16) & ((pLo << 24) | up1)) | (up1 & (w12 >>> 4) & (w24 | down1))
  return vertical | risingLeft | horizontal | risingRight
}

/** The threat cells of P in the high half, unmasked (see above). */
export function threatsHi(pLo: number, pHi: number): number {
  // Bit t of vD is bit 28 + t − D of the whole set: the set shifted left by D, as the high half.
  const v8 = (pHi << 8) | (pLo >>> 20)
  const v24 = (pHi << 24) | (pLo >>> 4)
  const vertical = (pHi << 1) & (pHi << 2) & (pHi << 3)
  let down1 = v8 >>> 2 // diagonal rising to the left: s = 6
  let up1 = pHi >>> 6
  const risingLeft = (down1 & (v24 >>> 12) & ((v24 >>> 6) | up1)) | (up1 & (pHi >>> 12) & ((pHi >>> 18) | down1))
  down1 = v8 >>> 1 // horizontal: s = 7
  up1 = pHi >>> 7
  const horizontal = (down1 & (v24 >>> 10) & ((v24 >>> 3) | up1)) | (up1 & (pHi >>> 14) & ((pHi >>> 21) | down1))
  down1 = v8 // diagonal rising to the right: s = 8
  up1 = pHi >>> 8
  const risingRight = (down1 & (v24 >>> 8) & (v24 | up1)) | (up1 & (pHi >>> 16) & ((pHi >>> 24) | down1))
  return vertical | risingLeft | horizontal | risingRight
}

/**
 * The empty cells at which the discs P would complete four in a line, given the occupied set O:
 * three discs directly below, or for each line (shift 6, 7 and 8) three discs on one side, two on
 * one side and one on the other. Answered in outLo / outHi.
 */
export function threatCells(pLo: number, pHi: number, oLo: number, oHi: number): void {
  outLo = threatsLo(pLo, pHi) & BOARD_LO & ~oLo
  outHi = threatsHi(pLo, pHi) & BOARD_HI & ~oHi
}

/** The lowest empty cell of every column that is not full. Answered in outLo / outHi. */
export function playableCells(oLo: number, oHi: number): void {
  outLo = (oLo + BOTTOM_LO) & BOARD_LO
  outHi = (oHi + BOTTOM_HI) & BOARD_HI
}

/** Each cell directly below one of the set's cells (the set shifted right by 1). */
export function cellsBelow(lo: number, hi: number): void {
  outLo = ((lo >>> 1) | (hi << (LO_BITS - 1))) & LO_MASK
  outHi = hi >>> 1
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
