// The opponent's measures of a position: material values and piece-square tables, and the
// constants of the search.

export type PieceType = 'p' | 'n' | 'b' | 'r' | 'q' | 'k'
export type Color = 'w' | 'b'
export type Level = 'leicht' | 'mittel' | 'schwer'

/** How long a search may run, in milliseconds. */
export const DEFAULT_BUDGET = 350
/** The deepest iteration of the deepening. */
export const DEFAULT_MAX_DEPTH = 4
/** A checkmate, from the mating side. */
export const MATE_SCORE = 100000
/** A root score at or above this is a found mate: deeper iterations cannot improve on it. */
export const MATE_FOUND = MATE_SCORE - 100
/** Plies of quiescence search below a leaf before the static evaluation is taken. */
export const QUIESCENCE_LIMIT = 8

/** How often each level plays its second-ranked move instead of the best. */
export const ERROR_RATES: Readonly<Record<Level, number>> = Object.freeze({
  leicht: 0.4,
  mittel: 0.15,
  schwer: 0,
})

export const PIECE_VALUES: Readonly<Record<PieceType, number>> = Object.freeze({
  p: 100,
  n: 320,
  b: 330,
  r: 500,
  q: 900,
  k: 0,
})

// Each table from White's side: rank 8 first, within a rank file a to h. White reads the entry
// of its square, Black that of the square mirrored across the middle (same file, rank 9 − rank).
// Some rows are deliberately not symmetric between the wings (queen ranks 4–2, king rank 2).
// prettier-ignore
export const PIECE_SQUARE: Readonly<Record<PieceType, readonly number[]>> = Object.freeze({
  p: [
    0, 0, 0, 0, 0, 0, 0, 0,
    50, 50, 50, 50, 50, 50, 50, 50,
    10, 10, 20, 30, 30, 20, 10, 10,
    5, 5, 10, 25, 25, 10, 5, 5,
    0, 0, 0, 20, 20, 0, 0, 0,
    5, -5, -10, 0, 0, -10, -5, 5,
    5, 10, 10, -20, -20, 10, 10, 5,
    0, 0, 0, 0, 0, 0, 0, 0,
  ],
  n: [
    -50, -40, -30, -30, -30, -30, -40, -50,
    -40, -20, 0, 0, 0, 0, -20, -40,
    -30, 0, 10, 15, 15, 10, 0, -30,
    -30, 5, 15, 20, 20, 15, 5, -30,
    -30, 0, 15, 20, 20, 15, 0, -30,
    -30, 5, 10, 15, 15, 10, 5, -30,
    -40, -20, 0, 5, 5, 0, -20, -40,
    -50, -40, -30, -30, -30, -30, -40, -50,
  ],
  b: [
    -20, -10, -10, -10, -10, -10, -10, -20,
    -10, 0, 0, 0, 0, 0, 0, -10,
    -10, 0, 5, 10, 10, 5, 0, -10,
    -10, 5, 5, 10, 10, 5, 5, -10,
    -10, 0, 10, 10, 10, 10, 0, -10,
    -10, 10, 10, 10, 10, 10, 10, -10,
    -10, 5, 0, 0, 0, 0, 5, -10,
    -20, -10, -10, -10, -10, -10, -10, -20,
  ],
  r: [
    0, 0, 0, 0, 0, 0, 0, 0,
    5, 10, 10, 10, 10, 10, 10, 5,
    -5, 0, 0, 0, 0, 0, 0, -5,
    -5, 0, 0, 0, 0, 0, 0, -5,
    -5, 0, 0, 0, 0, 0, 0, -5,
    -5, 0, 0, 0, 0, 0, 0, -5,
    -5, 0, 0, 0, 0, 0, 0, -5,
    0, 0, 0, 5, 5, 0, 0, 0,
  ],
  q: [
    -20, -10, -10, -5, -5, -10, -10, -20,
    -10, 0, 0, 0, 0, 0, 0, -10,
    -10, 0, 5, 5, 5, 5, 0, -10,
    -5, 0, 5, 5, 5, 5, 0, -5,
    0, 0, 5, 5, 5, 5, 0, -5,
    -10, 5, 5, 5, 5, 5, 0, -10,
    -10, 0, 5, 0, 0, 0, 0, -10,
    -20, -10, -10, -5, -5, -10, -10, -20,
  ],
  k: [
    -30, -40, -40, -50, -50, -40, -40, -30,
    -30, -40, -40, -50, -50, -40, -40, -30,
    -30, -40, -40, -50, -50, -40, -40, -30,
    -30, -40, -40, -50, -50, -40, -40, -30,
    -20, -30, -30, -40, -40, -30, -30, -20,
    -10, -20, -20, -20, -20, -20, -20, -10,
    20, 20, 0, 0, 0, 20, 20, 20,
    20, 30, 10, 0, 0, 10, 30, 20,
  ],
})

/** The table entry of a piece on a square given as row (0 = rank 8) and column (0 = file a). */
export function pieceSquareEntry(type: PieceType, color: Color, row: number, column: number): number {
  const fromWhite = color === 'w' ? row : 7 - row
  return PIECE_SQUARE[type][fromWhite * 8 + column]!
}

/** Material plus table entry of one piece, positive for both colours. */
export function pieceWorth(type: PieceType, color: Color, row: number, column: number): number {
  return PIECE_VALUES[type] + pieceSquareEntry(type, color, row, column)
}

/** The move-order key: captures by victim and attacker, then promotions, then the rest. */
export function orderKey(piece: PieceType, captured: PieceType | undefined, promotion: PieceType | undefined): number {
  if (captured) return 1000 + PIECE_VALUES[captured] - PIECE_VALUES[piece] / 10
  if (promotion) return 800
  return 0
}

export function errorRate(level: unknown): number {
  return typeof level === 'string' && Object.hasOwn(ERROR_RATES, level) ? ERROR_RATES[level as Level] : 0
}
