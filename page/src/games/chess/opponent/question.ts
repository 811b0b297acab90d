// What the chess worker is asked and answers, and how one question is answered.
import type { Chess } from 'chess.js'
import type { ChooseOptions, OpponentRules } from './ChessOpponent'
import type { Move } from 'chess.js'

export interface ChessQuestion {
  fen: string
  level: string
}

export interface ChessAnswer {
  from: string
  to: string
  promotion?: string
}

/**
 * The answer to one question: the move's squares and promotion piece, or null when the side to
 * move has no move. A position the rules refuse, or any failure of the search, is reported on
 * the console and answered null too (the game then searches on the page itself).
 */
export function answerChessQuestion(
  frage: unknown,
  load: (fen: string) => Chess,
  choose: (rules: OpponentRules, options: ChooseOptions) => Move | null,
): ChessAnswer | null {
  try {
    const question = frage as ChessQuestion
    // The rules library reads a missing position as the opening position: a question without
    // one must not be answered with an opening move.
    if (typeof question?.fen !== 'string') throw new Error('Frage ohne Stellung')
    const move = choose(load(question.fen), { level: question.level })
    if (!move) return null
    return move.promotion ? { from: move.from, to: move.to, promotion: move.promotion } : { from: move.from, to: move.to }
  } catch (error) {
    console.warn('lumatrellis: der Gegner kam mit der Stellung nicht zurecht', error)
    return null
  }
}
