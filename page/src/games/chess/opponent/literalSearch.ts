// The opponent's search written the plain way, on the rules library's public operations only:
// every node asks for the verbose move list and makes and takes back library moves. It is far
// too slow to play with (each verbose list costs milliseconds), and exists so that tests and the
// bench can hold the fast search against it: same moves, same scores, same random draws.
import type { Chess, Move } from 'chess.js'
import { MATE_FOUND, MATE_SCORE, QUIESCENCE_LIMIT, errorRate, orderKey, pieceWorth } from './values'

export interface LiteralOptions {
  random: () => number
  budget?: number
  level?: string
  maxDepth?: number
  now?: () => number
  /**
   * Score a mate found in the quiescence search as −100000 whatever its distance (the rule that
   * lets such a mate outrank a mate in one); off: −100000 + (10 + ply), as the opponent does.
   */
  flatQuiescenceMate?: boolean
}

export interface LiteralReport {
  move: Move | null
  ranking: { san: string; score: number }[]
  depth: number
}

class TimeOut extends Error {}

export function literalSearch(rules: Chess, options: LiteralOptions): LiteralReport {
  const now = options.now ?? (() => performance.now())
  const maxDepth = options.maxDepth ?? 4
  const legal = rules.moves({ verbose: true })
  if (legal.length === 0) return { move: null, ranking: [], depth: 0 }
  if (legal.length === 1) return { move: legal[0]!, ranking: [], depth: 0 }
  const deadline = now() + (options.budget ?? 350)

  const evaluate = (): number => {
    let sum = 0
    rules.board().forEach((rank, row) =>
      rank.forEach((piece, column) => {
        if (!piece) return
        const worth = pieceWorth(piece.type, piece.color, row, column)
        sum += piece.color === 'w' ? worth : -worth
      }),
    )
    return rules.turn() === 'w' ? sum : -sum
  }
  const ordered = (moves: Move[]) =>
    moves
      .map((move) => ({ move, key: orderKey(move.piece, move.captured, move.promotion) }))
      .sort((a, b) => b.key - a.key)
      .map((entry) => entry.move)

  const quiesce = (alpha: number, beta: number, ply: number): number => {
    if (now() > deadline) throw new TimeOut()
    const moves = rules.moves({ verbose: true })
    if (moves.length === 0) {
      if (!rules.isCheckmate()) return 0
      return options.flatQuiescenceMate ? -MATE_SCORE : -MATE_SCORE + (10 + ply)
    }
    const inCheck = rules.inCheck()
    if (!inCheck) {
      const standPat = evaluate()
      if (standPat >= beta) return beta
      if (standPat > alpha) alpha = standPat
    }
    if (ply >= QUIESCENCE_LIMIT) return evaluate()
    const candidates = inCheck ? moves : moves.filter((move) => move.captured || move.promotion)
    for (const move of ordered(candidates)) {
      rules.move(move)
      let score: number
      try {
        score = -quiesce(-beta, -alpha, ply + 1)
      } finally {
        rules.undo()
      }
      if (score >= beta) return beta
      if (score > alpha) alpha = score
    }
    return alpha
  }

  const negamax = (depth: number, alpha: number, beta: number): number => {
    if (now() > deadline) throw new TimeOut()
    const moves = rules.moves({ verbose: true })
    if (moves.length === 0) return rules.isCheckmate() ? -MATE_SCORE + (10 - depth) : 0
    if (depth === 0) return quiesce(alpha, beta, 0)
    let best = -Infinity
    for (const move of ordered(moves)) {
      rules.move(move)
      let score: number
      try {
        score = -negamax(depth - 1, -beta, -alpha)
      } finally {
        rules.undo()
      }
      if (score > best) best = score
      if (best > alpha) alpha = best
      if (alpha >= beta) break
    }
    return best
  }

  const keys = new Map<string, number>()
  for (const move of legal) keys.set(move.san, options.random())
  let ranking = legal.map((move) => ({ move, score: keys.get(move.san)! }))
  let depth = 0
  for (let d = 1; d <= maxDepth; d++) {
    const scored: { move: Move; score: number }[] = []
    try {
      for (const move of ordered(legal)) {
        rules.move(move)
        try {
          scored.push({ move, score: -negamax(d - 1, -Infinity, Infinity) })
        } finally {
          rules.undo()
        }
      }
    } catch (error) {
      if (error instanceof TimeOut) break
      throw error
    }
    ranking = scored
    depth = d
    if (scored.some((entry) => entry.score >= MATE_FOUND)) break
  }
  ranking.sort((a, b) => b.score - a.score || keys.get(b.move.san)! - keys.get(a.move.san)!)
  const second = ranking.length > 1 && options.random() < errorRate(options.level ?? 'schwer')
  return {
    move: (second ? ranking[1] : ranking[0])!.move,
    ranking: ranking.map((entry) => ({ san: entry.move.san, score: entry.score })),
    depth,
  }
}
