import { Chess, type Move } from 'chess.js'
import { describe, expect, it } from 'vitest'
import { SearchBoard, moveFrom, movePromotion, moveTo, squareName, typeLetter } from './board'
import { pieceWorth } from './values'

// The search board must list exactly the rules library's legal moves, in the library's order,
// and keep doing so through make and undo; this walks games from positions that hold every
// special move and compares the two lists at each step.
const STARTS: [string, string][] = [
  ['start', 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1'],
  ['open middlegame', 'r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8'],
  ['both castlings each side', 'r3k2r/p6p/8/8/8/8/P6P/R3K2R w KQkq - 0 1'],
  ['castling through check', 'r3k2r/8/8/8/8/5b2/8/R3K2R w KQkq - 0 1'],
  ['en passant', 'rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3'],
  ['en passant that would expose the king', '4k3/8/8/K2pP2r/8/8/8/8 w - d6 0 2'],
  ['promotions with and without capture', '1r5k/P7/8/8/8/8/1p4K1/R7 w - - 0 1'],
  ['check evasions', '4k3/8/8/8/1b6/8/3P4/R3K2R w KQ - 0 1'],
  ['pins', '4k3/4r3/8/1b6/8/2N5/3B4/r2QK2R w K - 0 1'],
]

function seeded(seed: number) {
  let s = seed
  return () => {
    s = (s * 16807) % 2147483647
    return (s - 1) / 2147483646
  }
}

const listed = (board: SearchBoard) =>
  board.legalMoves().map((move) => {
    const promotion = movePromotion(move)
    return `${squareName(moveFrom(move))}${squareName(moveTo(move))}${promotion ? typeLetter(promotion) : ''}`
  })
const names = (legal: Move[]) => legal.map((move) => move.lan)

function libraryEvaluation(rules: Chess): number {
  let sum = 0
  rules.board().forEach((rank, row) =>
    rank.forEach((piece, column) => {
      if (piece) sum += (piece.color === 'w' ? 1 : -1) * pieceWorth(piece.type, piece.color, row, column)
    }),
  )
  return rules.turn() === 'w' ? sum : -sum
}

describe('search board against the rules library', () => {
  it.each(STARTS)('%s: the same moves in the same order along random games, through make and undo', (_, fen) => {
    const random = seeded(fen.length * 7919)
    for (let game = 0; game < 6; game++) {
      const rules = new Chess(fen)
      const board = SearchBoard.fromFen(rules.fen({ forceEnpassantSquare: true }))
      for (let ply = 0; ply < 30; ply++) {
        const legal = rules.moves({ verbose: true })
        expect(listed(board)).toEqual(names(legal))
        expect(board.evaluate()).toBe(libraryEvaluation(rules))
        expect(board.inCheck()).toBe(rules.inCheck())
        if (legal.length === 0) break
        // Try every move and take it back: it checks exactly when its notation says so, and the
        // list afterwards is unchanged.
        board.legalMoves().forEach((move, i) => {
          board.make(move)
          expect(board.inCheck(), legal[i]!.san).toBe(/[+#]$/.test(legal[i]!.san))
          board.undo()
        })
        expect(listed(board)).toEqual(names(legal))
        const pick = Math.floor(random() * legal.length)
        board.make(board.legalMoves()[pick]!)
        rules.move(legal[pick]!)
      }
    }
  }, 60_000)

  it('reads the en-passant square the library keeps but does not print', () => {
    // d6 is kept after ...d5 next to the e5 pawn, yet the capture would expose the king on a5.
    const rules = new Chess('4k3/3p4/8/K3P2r/8/8/8/8 b - - 0 1')
    rules.move('d5')
    expect(rules.fen()).toContain(' - ')
    const board = SearchBoard.fromFen(rules.fen({ forceEnpassantSquare: true }))
    expect(listed(board)).toEqual(names(rules.moves({ verbose: true })))
  })

  it('scores a black piece by the mirrored entry', () => {
    // A black pawn on e5 is worth what a white pawn on e4 is: 100 + 20.
    const white = SearchBoard.fromFen('4k3/8/8/8/4P3/8/8/4K3 w - - 0 1').evaluate()
    const black = SearchBoard.fromFen('4k3/8/8/4p3/8/8/8/4K3 b - - 0 1').evaluate()
    expect(white).toBe(black)
    expect(pieceWorth('p', 'b', 3, 4)).toBe(120)
    expect(pieceWorth('p', 'w', 4, 4)).toBe(120)
    // The asymmetric king row: White's king on f2 reads 20, Black's on f7 too, on c2/c7 0.
    expect(pieceWorth('k', 'w', 6, 5)).toBe(20)
    expect(pieceWorth('k', 'b', 1, 5)).toBe(20)
    expect(pieceWorth('k', 'b', 1, 2)).toBe(0)
  })
})
