// The search's own board: a 0x88 board that makes and takes back moves without building move
// objects, notation or position strings. It lists the legal moves of a position in exactly the
// order the rules library lists them, so the search orders, ties and draws as if it asked the
// library itself (the library builds the notation and two position strings for every move it
// hands out, which costs milliseconds per node).
//
// Squares are 0x88 indices: row r (0 = rank 8) and file f give 16·r + f; an index with a bit of
// 0x88 set is off the board. Pieces are small integers: the type 1–6 (pawn, knight, bishop, rook,
// queen, king), plus BLACK for a black piece; 0 is an empty square.
//
// A move is one integer:
//   bits 0–6 from · 7–13 to · 14–16 moving type · 17–19 captured type · 20–22 promotion type ·
//   23–28 flags (CAPTURE, BIG_PAWN, EP_CAPTURE, PROMOTION, KSIDE, QSIDE)
import { pieceWorth, type Color, type PieceType } from './values'

export const PAWN = 1
export const KNIGHT = 2
export const BISHOP = 3
export const ROOK = 4
export const QUEEN = 5
export const KING = 6
export const BLACK = 8
const WHITE = 0

export const CAPTURE = 1 << 23
const BIG_PAWN = 1 << 24
export const EP_CAPTURE = 1 << 25
export const PROMOTION = 1 << 26
const KSIDE = 1 << 27
const QSIDE = 1 << 28

// Castling rights per colour.
const RIGHT_K = 1
const RIGHT_Q = 2

const TYPE_LETTERS = ['', 'p', 'n', 'b', 'r', 'q', 'k'] as const
const LETTER_TYPES: Readonly<Record<string, number>> = { p: PAWN, n: KNIGHT, b: BISHOP, r: ROOK, q: QUEEN, k: KING }

// The library's generation order: promotions knight, bishop, rook, queen; offsets as listed here.
const PROMOTIONS = [KNIGHT, BISHOP, ROOK, QUEEN]
const KNIGHT_OFFSETS = [-18, -33, -31, -14, 18, 33, 31, 14]
const BISHOP_OFFSETS = [-17, -15, 17, 15]
const ROOK_OFFSETS = [-16, 1, 16, -1]
const KING_OFFSETS = [-17, -16, -15, 1, 17, 16, 15, -1]
// All piece offsets in one list: those of type t run from OFFSET_FIRST[t] to OFFSET_FIRST[t + 1].
// The queen's are the king's (it moves the same ways, only further).
const OFFSETS = Int32Array.from([...KNIGHT_OFFSETS, ...BISHOP_OFFSETS, ...ROOK_OFFSETS, ...KING_OFFSETS, ...KING_OFFSETS])
const OFFSET_FIRST = Int32Array.from([0, 0, 0, 8, 12, 16, 24, 32])
const DIAGONALS = [-17, -15, 15, 17]
const LINES = [-16, -1, 1, 16]

const SQ_A1 = 112
const SQ_A8 = 0

export const moveFrom = (move: number): number => move & 0x7f
export const moveTo = (move: number): number => (move >>> 7) & 0x7f
export const movePiece = (move: number): number => (move >>> 14) & 7
export const moveCaptured = (move: number): number => (move >>> 17) & 7
export const movePromotion = (move: number): number => (move >>> 20) & 7

export function squareName(square: number): string {
  return 'abcdefgh'[square & 7]! + String(8 - (square >> 4))
}

export function typeLetter(type: number): PieceType {
  return TYPE_LETTERS[type] as PieceType
}

function encode(from: number, to: number, piece: number, captured: number, promotion: number, flags: number): number {
  return from | (to << 7) | (piece << 14) | (captured << 17) | (promotion << 20) | flags
}

// Material plus table entry of each piece code on each square, signed: positive for White.
const WORTH = new Int32Array(16 * 128)
for (let type = PAWN; type <= KING; type++) {
  for (const color of [WHITE, BLACK]) {
    for (let square = 0; square < 128; square++) {
      if (square & 0x88) continue
      const worth = pieceWorth(typeLetter(type), color === WHITE ? 'w' : 'b', square >> 4, square & 7)
      WORTH[(type | color) * 128 + square] = color === WHITE ? worth : -worth
    }
  }
}

const MAX_PLY = 128

export class SearchBoard {
  private readonly squares = new Int8Array(128)
  private turn = WHITE
  private readonly castling = new Int32Array(9) // indexed by colour (0 or 8)
  private ep = -1
  private readonly kings = new Int32Array(9).fill(-1)
  private score = 0 // material and tables, from White's side

  // What each make needs to take its move back.
  private ply = 0
  private readonly stackMove = new Int32Array(MAX_PLY)
  private readonly stackCastling = new Int32Array(MAX_PLY)
  private readonly stackKings = new Int8Array(MAX_PLY)
  private readonly stackEp = new Int32Array(MAX_PLY)
  private readonly stackScore = new Int32Array(MAX_PLY)
  private readonly stackTo = new Int8Array(MAX_PLY)
  private readonly stackTaken = new Int8Array(MAX_PLY)

  /**
   * A board from a position string as the rules library writes it with its en-passant square
   * always shown (the library keeps that square after every double step next to an enemy pawn,
   * and generates from it, even when its usual position string leaves it out).
   */
  static fromFen(fen: string): SearchBoard {
    const board = new SearchBoard()
    const [placement = '', turn = 'w', castling = '-', ep = '-'] = fen.trim().split(/\s+/)
    let square = 0
    for (const char of placement) {
      if (char === '/') square += 8
      else if (char >= '0' && char <= '9') square += Number(char)
      else {
        const lower = char.toLowerCase()
        const type = LETTER_TYPES[lower]
        if (type === undefined) throw new Error(`unknown piece ${char}`)
        const color = char === lower ? BLACK : WHITE
        board.squares[square] = type | color
        board.score += WORTH[(type | color) * 128 + square]!
        if (type === KING) board.kings[color] = square
        square++
      }
    }
    board.turn = turn === 'b' ? BLACK : WHITE
    if (castling.includes('K')) board.castling[WHITE]! |= RIGHT_K
    if (castling.includes('Q')) board.castling[WHITE]! |= RIGHT_Q
    if (castling.includes('k')) board.castling[BLACK]! |= RIGHT_K
    if (castling.includes('q')) board.castling[BLACK]! |= RIGHT_Q
    if (ep !== '-') board.ep = (8 - Number(ep[1])) * 16 + 'abcdefgh'.indexOf(ep[0]!)
    return board
  }

  /** The side to move: 'w' or 'b'. */
  sideToMove(): Color {
    return this.turn === WHITE ? 'w' : 'b'
  }

  /** Material and tables from the side to move's point of view. */
  evaluate(): number {
    return this.turn === WHITE ? this.score : -this.score
  }

  inCheck(): boolean {
    // Two plies into the search, the side to move was safe before the last move (its own move
    // before that was legal), so only the piece that moved, or a line it opened, can give check.
    // The rare moves that change more than one square are looked at the long way.
    if (this.ply < 2) return this.kingAttacked(this.turn)
    const move = this.stackMove[this.ply - 1]!
    if (move & (EP_CAPTURE | PROMOTION | KSIDE | QSIDE)) return this.kingAttacked(this.turn)
    const king = this.kings[this.turn]!
    if (king === -1) return false
    const to = moveTo(move)
    if (this.reaches(to, king)) return true
    // A discovered check: the first piece on the line from the king through the emptied square.
    const from = moveFrom(move)
    const step = LINE_STEP[from - king + 119]!
    if (step === 0) return false
    let at = king + step
    while (!(at & 0x88) && !this.squares[at]) at += step
    return !(at & 0x88) && at !== to && (this.squares[at]! & BLACK) !== this.turn && this.reaches(at, king)
  }

  // Whether the piece on `from` attacks `target` (the side to move's king) on the board as it is.
  private reaches(from: number, target: number): boolean {
    const code = this.squares[from]!
    const type = code & 7
    const difference = target - from
    if (type === KNIGHT) return KNIGHT_REACH[difference + 119] === 1
    if (type === PAWN) return (code & BLACK) === WHITE ? difference === -17 || difference === -15 : difference === 15 || difference === 17
    if (type === KING) return false // a king never gives check itself
    const step = LINE_STEP[difference + 119]!
    if (step === 0) return false
    const diagonal = step === 15 || step === 17 || step === -15 || step === -17
    if (diagonal ? type === ROOK : type === BISHOP) return false
    for (let at = from + step; at !== target; at += step) if (this.squares[at]) return false
    return true
  }

  /** The legal moves, in the rules library's order. */
  legalMoves(): number[] {
    const buffer = new Int32Array(256)
    const count = this.generate(buffer, 0)
    const inCheck = this.inCheck()
    const legal: number[] = []
    for (let i = 0; i < count; i++) if (this.isLegal(buffer[i]!, inCheck)) legal.push(buffer[i]!)
    return legal
  }

  /**
   * Whether a pseudo-legal move of the side to move keeps its king safe. `inCheck` is the side's
   * state before the move. Out of check only a king move, an en-passant capture or a piece on a
   * free line to its own king can expose the king; every other move is legal without trying it.
   */
  isLegal(move: number, inCheck: boolean): boolean {
    const us = this.turn
    const king = this.kings[us]!
    if (king === -1) return true
    if (!inCheck && !(move & EP_CAPTURE)) {
      const from = moveFrom(move)
      // A king's step is safe when its target is not attacked with the king gone from its square.
      if (movePiece(move) === KING) {
        if (move & (KSIDE | QSIDE)) return true // the squares were checked when it was listed
        return !this.attackedWithout(us ^ BLACK, moveTo(move), from)
      }
      if (!this.pinnable(king, from)) return true
    }
    this.make(move)
    const safe = !this.attacked(us ^ BLACK, this.kings[us]!)
    this.undo()
    return safe
  }

  /**
   * Whether the side to move, not in check, has any legal move. Usually the first piece off the
   * lines through its king that can step anywhere answers it; else the full list decides.
   */
  hasLegalMove(scratch: Int32Array, start: number): boolean {
    const squares = this.squares
    const us = this.turn
    const king = this.kings[us]!
    const forward = us === WHITE ? -16 : 16
    for (let from = 0; from < 120; from++) {
      if (from & 0x88) {
        from += 7
        continue
      }
      const code = squares[from]!
      if (!code || (code & BLACK) !== us) continue
      const type = code & 7
      if (type === KING || (king !== -1 && this.pinnable(king, from))) continue
      if (type === PAWN) {
        if (!squares[from + forward]) return true
        for (let side = forward - 1; side <= forward + 1; side += 2) {
          const target = squares[from + side]!
          if (!((from + side) & 0x88) && target && (target & BLACK) !== us) return true
        }
        continue
      }
      for (let j = OFFSET_FIRST[type]!; j < OFFSET_FIRST[type + 1]!; j++) {
        const to = from + OFFSETS[j]!
        if (!(to & 0x88) && (!squares[to] || (squares[to]! & BLACK) !== us)) return true
      }
    }
    const end = this.generate(scratch, start)
    for (let i = start; i < end; i++) if (this.isLegal(scratch[i]!, false)) return true
    return false
  }

  // Whether the piece on `from` stands between its king and an enemy piece that would attack the
  // king along that line once `from` is empty.
  private pinnable(king: number, from: number): boolean {
    const step = LINE_STEP[from - king + 119]!
    if (step === 0) return false
    const squares = this.squares
    for (let at = king + step; at !== from; at += step) if (squares[at]) return false
    let at = from + step
    while (!(at & 0x88) && !squares[at]) at += step
    if (at & 0x88) return false
    const code = squares[at]!
    if ((code & BLACK) === this.turn) return false
    const type = code & 7
    const diagonal = step === 15 || step === 17 || step === -15 || step === -17
    return type === QUEEN || (diagonal ? type === BISHOP : type === ROOK)
  }

  // Whether `by` attacks `square` when the square `gone` is taken as empty (a king stepping away
  // from it does not shield its own target square).
  private attackedWithout(by: number, square: number, gone: number): boolean {
    const saved = this.squares[gone]!
    this.squares[gone] = 0
    const attacked = this.attacked(by, square)
    this.squares[gone] = saved
    return attacked
  }

  make(move: number): void {
    const squares = this.squares
    const us = this.turn
    const them = us ^ BLACK
    const from = moveFrom(move)
    const to = moveTo(move)
    const ply = this.ply++
    this.stackMove[ply] = move
    this.stackCastling[ply] = this.castling[WHITE]! | (this.castling[BLACK]! << 4)
    this.stackKings[ply] = this.kings[us]!
    this.stackEp[ply] = this.ep
    this.stackScore[ply] = this.score
    this.stackTo[ply] = squares[to]!

    const code = squares[from]!
    let score = this.score
    const taken = squares[to]!
    if (taken) score -= WORTH[taken * 128 + to]!
    score += WORTH[code * 128 + to]! - WORTH[code * 128 + from]!
    squares[to] = code
    squares[from] = 0

    if (move & EP_CAPTURE) {
      const victim = us === BLACK ? to - 16 : to + 16
      const victimCode = squares[victim]!
      this.stackTaken[ply] = victimCode
      if (victimCode) score -= WORTH[victimCode * 128 + victim]!
      squares[victim] = 0
    }
    const promotion = movePromotion(move)
    if (promotion) {
      const promoted = promotion | us
      score += WORTH[promoted * 128 + to]! - WORTH[code * 128 + to]!
      squares[to] = promoted
    }
    if ((code & 7) === KING) {
      this.kings[us] = to
      if (move & KSIDE) score += this.shift(to + 1, to - 1)
      else if (move & QSIDE) score += this.shift(to - 2, to + 1)
      this.castling[us] = 0
    }
    // A rook that leaves its corner, or is taken there, ends that side's castling.
    if (this.castling[us]) {
      const qRook = us === WHITE ? SQ_A1 : SQ_A8
      if (from === qRook && this.castling[us]! & RIGHT_Q) this.castling[us]! ^= RIGHT_Q
      else if (from === qRook + 7 && this.castling[us]! & RIGHT_K) this.castling[us]! ^= RIGHT_K
    }
    if (this.castling[them]) {
      const qRook = them === WHITE ? SQ_A1 : SQ_A8
      if (to === qRook && this.castling[them]! & RIGHT_Q) this.castling[them]! ^= RIGHT_Q
      else if (to === qRook + 7 && this.castling[them]! & RIGHT_K) this.castling[them]! ^= RIGHT_K
    }
    this.ep = -1
    if (move & BIG_PAWN) {
      const enemyPawn = PAWN | them
      if ((!((to - 1) & 0x88) && squares[to - 1] === enemyPawn) || (!((to + 1) & 0x88) && squares[to + 1] === enemyPawn)) {
        this.ep = us === BLACK ? to - 16 : to + 16
      }
    }
    this.score = score
    this.turn = them
  }

  undo(): void {
    const ply = --this.ply
    const move = this.stackMove[ply]!
    const squares = this.squares
    const us = this.turn ^ BLACK
    this.turn = us
    const saved = this.stackCastling[ply]!
    this.castling[WHITE] = saved & 15
    this.castling[BLACK] = (saved >> 4) & 15
    this.kings[us] = this.stackKings[ply]!
    this.ep = this.stackEp[ply]!
    this.score = this.stackScore[ply]!
    const from = moveFrom(move)
    const to = moveTo(move)
    squares[from] = movePiece(move) | us
    squares[to] = this.stackTo[ply]!
    if (move & EP_CAPTURE) squares[us === BLACK ? to - 16 : to + 16] = this.stackTaken[ply]!
    if (move & KSIDE) this.shift(to - 1, to + 1)
    else if (move & QSIDE) this.shift(to + 1, to - 2)
  }

  // Moves whatever stands on `from` to `to` (the castling rook); answers the change of score.
  private shift(from: number, to: number): number {
    const code = this.squares[from]!
    this.squares[to] = code
    this.squares[from] = 0
    return code ? WORTH[code * 128 + to]! - WORTH[code * 128 + from]! : 0
  }

  private kingAttacked(color: number): boolean {
    const king = this.kings[color]!
    return king !== -1 && this.attacked(color ^ BLACK, king)
  }

  /** Whether a piece of `by` attacks `square`. */
  private attacked(by: number, square: number): boolean {
    const squares = this.squares
    for (const offset of KNIGHT_OFFSETS) {
      const at = square + offset
      if (!(at & 0x88) && squares[at] === (KNIGHT | by)) return true
    }
    for (const offset of KING_OFFSETS) {
      const at = square + offset
      if (!(at & 0x88) && squares[at] === (KING | by)) return true
    }
    // A white pawn captures towards lower indices, so it attacks from below (higher indices).
    const pawn = PAWN | by
    const below = by === WHITE ? square + 15 : square - 17
    if (!(below & 0x88) && squares[below] === pawn) return true
    if (!((below + 2) & 0x88) && squares[below + 2] === pawn) return true
    if (this.slides(square, DIAGONALS, BISHOP | by, QUEEN | by)) return true
    return this.slides(square, LINES, ROOK | by, QUEEN | by)
  }

  private slides(square: number, offsets: readonly number[], piece: number, queen: number): boolean {
    const squares = this.squares
    for (const offset of offsets) {
      let at = square + offset
      while (!(at & 0x88)) {
        const code = squares[at]!
        if (code) {
          if (code === piece || code === queen) return true
          break
        }
        at += offset
      }
    }
    return false
  }

  /**
   * Writes the pseudo-legal moves from `start` on, in the library's order; answers the end. With
   * `loudOnly` only the captures and promotions, still in the library's order.
   */
  generate(out: Int32Array, start: number, loudOnly = false): number {
    const squares = this.squares
    const us = this.turn
    const them = us ^ BLACK
    let n = start
    const forward = us === WHITE ? -16 : 16
    const secondRow = us === WHITE ? 6 : 1
    const lastRows = us === WHITE ? 0 : 7
    for (let from = 0; from < 120; from++) {
      if (from & 0x88) {
        from += 7
        continue
      }
      const code = squares[from]!
      if (!code || (code & BLACK) !== us) continue
      const type = code & 7
      if (type === PAWN) {
        const promoting = (from + forward) >> 4 === lastRows
        let to = from + forward
        if (loudOnly) {
          if (promoting && !squares[to]) n = addPromotions(out, n, from, to, 0, 0)
        } else if (!squares[to]) {
          if (promoting) n = addPromotions(out, n, from, to, 0, 0)
          else out[n++] = encode(from, to, PAWN, 0, 0, 0)
          to = from + 2 * forward
          if (from >> 4 === secondRow && !squares[to]) out[n++] = encode(from, to, PAWN, 0, 0, BIG_PAWN)
        }
        // The library tries the capture towards file a first for White, towards file h for Black.
        for (let k = 0; k < 2; k++) {
          to = from + CAPTURE_STEPS[us + k]!
          if (to & 0x88) continue
          const target = squares[to]!
          if (target && (target & BLACK) === them) {
            if (promoting) n = addPromotions(out, n, from, to, target & 7, CAPTURE)
            else out[n++] = encode(from, to, PAWN, target & 7, 0, CAPTURE)
          } else if (to === this.ep) {
            out[n++] = encode(from, to, PAWN, PAWN, 0, EP_CAPTURE)
          }
        }
        continue
      }
      const slider = type === BISHOP || type === ROOK || type === QUEEN
      const first = OFFSET_FIRST[type]!
      const last = OFFSET_FIRST[type + 1]!
      const base = from | (type << 14)
      for (let j = first; j < last; j++) {
        const offset = OFFSETS[j]!
        let to = from
        for (;;) {
          to += offset
          if (to & 0x88) break
          const target = squares[to]!
          if (!target) {
            if (!loudOnly) out[n++] = base | (to << 7)
          } else {
            if ((target & BLACK) === them) out[n++] = base | (to << 7) | ((target & 7) << 17) | CAPTURE
            break
          }
          if (!slider) break
        }
      }
    }
    const king = this.kings[us]!
    if (king !== -1 && !loudOnly) {
      const rights = this.castling[us]!
      if (
        rights & RIGHT_K &&
        !squares[king + 1] &&
        !squares[king + 2] &&
        !this.attacked(them, king) &&
        !this.attacked(them, king + 1) &&
        !this.attacked(them, king + 2)
      ) {
        out[n++] = encode(king, king + 2, KING, 0, 0, KSIDE)
      }
      if (
        rights & RIGHT_Q &&
        !squares[king - 1] &&
        !squares[king - 2] &&
        !squares[king - 3] &&
        !this.attacked(them, king) &&
        !this.attacked(them, king - 1) &&
        !this.attacked(them, king - 2)
      ) {
        out[n++] = encode(king, king - 2, KING, 0, 0, QSIDE)
      }
    }
    return n
  }
}

function addPromotions(out: Int32Array, n: number, from: number, to: number, captured: number, flags: number): number {
  for (let i = 0; i < PROMOTIONS.length; i++) out[n++] = encode(from, to, PAWN, captured, PROMOTIONS[i]!, flags | PROMOTION)
  return n
}

// Pawn capture steps in the library's order, White's at 0 and 1, Black's at 8 and 9.
const CAPTURE_STEPS = Int8Array.from([-17, -15, 0, 0, 0, 0, 0, 0, 17, 15])

// Square differences (target − knight + 119) at which a knight attacks.
const KNIGHT_REACH = new Int8Array(239)
for (const offset of KNIGHT_OFFSETS) KNIGHT_REACH[offset + 119] = 1

// For a square difference (from − king + 119): the step from the king towards `from` when the
// two share a rank, file or diagonal, else 0.
const LINE_STEP = new Int8Array(239)
for (const step of [-17, -16, -15, -1, 1, 15, 16, 17]) {
  for (let distance = 1; distance < 8; distance++) LINE_STEP[step * distance + 119] = step
}
