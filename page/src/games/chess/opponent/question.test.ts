import { Chess } from 'chess.js'
import { describe, expect, it, vi } from 'vitest'
import { chooseMove } from './ChessOpponent'
import { answerChessQuestion } from './question'

const load = (fen: string) => new Chess(fen)

describe('the worker question', () => {
  it.each([
    ['a move with its squares', { fen: 'k7/8/8/8/8/8/1q6/K7 w - - 0 1', level: 'mittel' }, { from: 'a1', to: 'b2' }],
    ['a promotion with its piece', { fen: '7k/P7/8/8/8/8/8/K7 w - - 0 1', level: 'schwer' }, { from: 'a7', to: 'a8', promotion: 'q' }],
    ['null when there is no move', { fen: '7k/8/8/8/8/8/r7/1r4K1 w - - 0 1', level: 'mittel' }, null],
  ])('%s', (_, frage, answer) => {
    expect(answerChessQuestion(frage, load, chooseMove)).toEqual(answer)
  })

  it.each([
    ['a position the rules refuse', { fen: 'not a position', level: 'mittel' }],
    ['no question at all', null],
    ['a question without a position', { level: 'mittel' }],
    ['a question of the other game', { brett: [], stufe: 1 }],
  ])('%s: warned about and answered null', (_, frage) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    expect(answerChessQuestion(frage, load, chooseMove)).toBeNull()
    expect(warn).toHaveBeenCalledWith('lumatrellis: der Gegner kam mit der Stellung nicht zurecht', expect.any(Error))
    warn.mockRestore()
  })
})
