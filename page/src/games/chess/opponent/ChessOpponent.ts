// The computer's chess move: iterative deepening of a negamax alpha-beta search with a
// quiescence search at its leaves, bounded by wall-clock time.
//
// The rules library's move objects carry their notation and two position strings, and building
// them costs milliseconds per position; a search that asked for them at every node would not
// finish even its first iteration in time. So the search runs on a board of its own that lists
// the moves in the library's order (SearchBoard), and only the move that leaves the search is
// the library's object.
import type { Chess, Move } from 'chess.js'
import {
  CAPTURE,
  EP_CAPTURE,
  PROMOTION,
  SearchBoard,
  moveCaptured,
  moveFrom,
  movePiece,
  movePromotion,
  moveTo,
  squareName,
  typeLetter,
} from './board'
import {
  DEFAULT_BUDGET,
  DEFAULT_MAX_DEPTH,
  MATE_FOUND,
  MATE_SCORE,
  PIECE_VALUES,
  QUIESCENCE_LIMIT,
  errorRate,
} from './values'

/** The rules library's operations the opponent reads. */
export type OpponentRules = Pick<Chess, 'moves' | 'fen'>

export interface ChooseOptions {
  /** Uniform numbers in [0, 1); one per legal move for the tie-break, then one for the level. */
  random?: () => number
  /** Milliseconds the search may run. */
  budget?: number
  level?: string
  maxDepth?: number
  /** The clock in milliseconds (tests drive it by hand). */
  now?: () => number
}

/** A root move with its score, the best first once the search is done. */
export interface Candidate {
  move: Move
  score: number
}

export interface SearchReport {
  move: Move | null
  ranking: Candidate[]
  /** The deepest iteration that was completed (0: none). */
  depth: number
  randomDraws: number
}

// The time-out: raised at any node once the clock passes the deadline, caught only at the root.
class SearchTimeout extends Error {
  constructor() {
    super('search time-out')
  }
}

const clock = () => performance.now()

/** The computer's move for the side to move, or null when it has none. */
export function chooseMove(rules: OpponentRules, options: ChooseOptions = {}): Move | null {
  return searchMove(rules, options).move
}

/** chooseMove with what the search found on its way (for tests and the bench). */
export function searchMove(rules: OpponentRules, options: ChooseOptions = {}): SearchReport {
  let randomDraws = 0
  const source = options.random ?? Math.random
  const random = () => {
    randomDraws++
    return source()
  }
  const now = options.now ?? clock
  const budget = options.budget ?? DEFAULT_BUDGET
  const maxDepth = options.maxDepth ?? DEFAULT_MAX_DEPTH

  const legal = rules.moves({ verbose: true })
  if (legal.length === 0) return { move: null, ranking: [], depth: 0, randomDraws }
  if (legal.length === 1) return { move: legal[0]!, ranking: [], depth: 0, randomDraws }

  const board = SearchBoard.fromFen(rules.fen({ forceEnpassantSquare: true }))
  const moves = board.legalMoves()
  matchLibraryOrder(moves, legal)
  const search = new Search(board, now() + budget, now)

  // The tie-break key of each move, drawn in the library's order (kept by position in that list:
  // the notation is unique among the legal moves, so this is the same as keeping it by notation).
  const keys = legal.map(() => random())
  let ranking = legal.map((_, index) => ({ index, score: keys[index]! }))
  let depth = 0
  const rootOrder = orderMoves(moves.map((_, index) => index), moves)
  for (let d = 1; d <= maxDepth; d++) {
    const scored: { index: number; score: number }[] = []
    try {
      for (const index of rootOrder) {
        board.make(moves[index]!)
        try {
          scored.push({ index, score: -search.negamax(d - 1, -Infinity, Infinity, 1) })
        } finally {
          board.undo()
        }
      }
    } catch (error) {
      if (error instanceof SearchTimeout) break
      throw error
    }
    ranking = scored
    depth = d
    if (scored.some((entry) => entry.score >= MATE_FOUND)) break
  }

  ranking.sort((a, b) => b.score - a.score || keys[b.index]! - keys[a.index]!)
  const pick = ranking.length > 1 && random() < errorRate(options.level ?? 'schwer') ? ranking[1]! : ranking[0]!
  return {
    move: legal[pick.index]!,
    ranking: ranking.map((entry) => ({ move: legal[entry.index]!, score: entry.score })),
    depth,
    randomDraws,
  }
}

// The board's list must be the library's list, move for move; anything else is a fault of the
// board that would make the search answer a different move than it scored.
function matchLibraryOrder(moves: readonly number[], legal: readonly Move[]): void {
  const same =
    moves.length === legal.length &&
    moves.every((move, i) => {
      const theirs = legal[i]!
      const promotion = movePromotion(move)
      return (
        squareName(moveFrom(move)) === theirs.from &&
        squareName(moveTo(move)) === theirs.to &&
        (promotion ? typeLetter(promotion) : undefined) === theirs.promotion
      )
    })
  if (!same) throw new Error('lumatrellis: die Zugliste des Gegners weicht von den Regeln ab')
}

const VALUE_OF_TYPE = Int32Array.from([0, 'p', 'n', 'b', 'r', 'q', 'k'], (letter, type) =>
  type === 0 ? 0 : PIECE_VALUES[letter as keyof typeof PIECE_VALUES],
)

// Captures by victim and attacker (a king's capture counts the whole victim), then promotions.
// Every key is a whole number, and every key of a capture or promotion is above 0.
function orderKey(move: number): number {
  if (move & (CAPTURE | EP_CAPTURE)) {
    return 1000 + VALUE_OF_TYPE[moveCaptured(move)]! - VALUE_OF_TYPE[movePiece(move)]! / 10
  }
  return move & PROMOTION ? 800 : 0
}

/** Indices of the root moves, highest key first; equal keys keep the library's order. */
function orderMoves(indices: number[], moves: readonly number[]): number[] {
  return indices
    .map((index) => ({ index, key: orderKey(moves[index]!) }))
    .sort((a, b) => b.key - a.key)
    .map((entry) => entry.index)
}

// Sorts moves[start, end) by key, highest first, keeping the order of equal keys (insertion sort:
// the lists are short and mostly quiet moves of key 0).
function orderSegment(moves: Int32Array, keys: Int32Array, start: number, end: number): void {
  for (let i = start; i < end; i++) keys[i] = orderKey(moves[i]!)
  for (let i = start + 1; i < end; i++) {
    const key = keys[i]!
    if (key <= keys[i - 1]!) continue
    const move = moves[i]!
    let j = i - 1
    while (j >= start && keys[j]! < key) {
      moves[j + 1] = moves[j]!
      keys[j + 1] = keys[j]!
      j--
    }
    moves[j + 1] = move
    keys[j + 1] = key
  }
}

// Room for the moves of one node; a position has at most 218 legal moves.
const NODE_ROOM = 256
const MAX_PLY = 64

class Search {
  private readonly moves = new Int32Array(NODE_ROOM * MAX_PLY)
  private readonly keys = new Int32Array(NODE_ROOM * MAX_PLY)

  constructor(
    private readonly board: SearchBoard,
    private readonly deadline: number,
    private readonly now: () => number,
  ) {}

  // Fail-soft; a mate nearer the root scores higher for the mating side. `ply` counts from the
  // root and only places the node's moves in the move stack.
  negamax(depth: number, alpha: number, beta: number, ply: number): number {
    if (this.now() > this.deadline) throw new SearchTimeout()
    // At the leaf the quiescence search lists the moves itself and answers a position without
    // any exactly as this node would (mate 10 plies from the limit, or stalemate).
    if (depth === 0) return this.quiesce(alpha, beta, 0, ply, false)
    const board = this.board
    const moves = this.moves
    const start = ply * NODE_ROOM
    const inCheck = board.inCheck()
    const end = board.generate(moves, start)
    let n = start
    for (let i = start; i < end; i++) {
      const move = moves[i]!
      if (board.isLegal(move, inCheck)) moves[n++] = move
    }
    if (n === start) return inCheck ? -MATE_SCORE + (10 - depth) : 0
    orderSegment(moves, this.keys, start, n)
    let best = -Infinity
    for (let i = start; i < n; i++) {
      board.make(moves[i]!)
      let score: number
      try {
        score = -this.negamax(depth - 1, -beta, -alpha, ply + 1)
      } finally {
        board.undo()
      }
      if (score > best) best = score
      if (best > alpha) alpha = best
      if (alpha >= beta) break
    }
    return best
  }

  // Fail-hard. `qply` counts the plies below the leaf. A mate found here continues the distance
  // rule of negamax (10 + qply), so that a mate in one at the root always outranks one that the
  // quiescence search finds further down.
  quiesce(alpha: number, beta: number, qply: number, ply: number, readClock = true): number {
    if (readClock && this.now() > this.deadline) throw new SearchTimeout()
    const board = this.board
    const moves = this.moves
    const start = ply * NODE_ROOM
    const inCheck = board.inCheck()
    let n = start
    if (inCheck) {
      const end = board.generate(moves, start)
      for (let i = start; i < end; i++) {
        const move = moves[i]!
        if (board.isLegal(move, true)) moves[n++] = move
      }
      if (n === start) return -MATE_SCORE + (10 + qply)
      if (qply >= QUIESCENCE_LIMIT) return board.evaluate()
    } else {
      // Out of check only the captures and promotions are searched; the other moves only decide
      // whether there is any legal move at all (else stalemate). Most nodes end at the stand-pat
      // score, before their captures need to be listed.
      if (!board.hasLegalMove(moves, start)) return 0
      const standPat = board.evaluate()
      if (standPat >= beta) return beta
      if (standPat > alpha) alpha = standPat
      if (qply >= QUIESCENCE_LIMIT) return standPat
      const end = board.generate(moves, start, true)
      for (let i = start; i < end; i++) {
        const move = moves[i]!
        if (board.isLegal(move, false)) moves[n++] = move
      }
    }
    orderSegment(moves, this.keys, start, n)
    for (let i = start; i < n; i++) {
      board.make(moves[i]!)
      let score: number
      try {
        score = -this.quiesce(-beta, -alpha, qply + 1, ply + 1)
      } finally {
        board.undo()
      }
      if (score >= beta) return beta
      if (score > alpha) alpha = score
    }
    return alpha
  }

}
