import { Chess } from 'chess.js'
import { describe, expect, it } from 'vitest'
import { rulesFor, stateAfterMove, type ChessState } from './stored'
import { chessStatus, resultOf, resultText, showsSetup, summarizeChess } from './texts'

// Positions for every result, with the player's colour.
const RESULTS: [string, string, 'w' | 'b', string | null, string][] = [
  ['mated, player to move', '7k/8/8/8/8/8/r7/1r4K1 w - - 0 1', 'w', 'Schachmatt — verloren', 'schachmatt — verloren'],
  ['mated, computer to move', '7k/8/8/8/8/8/r7/1r4K1 w - - 0 1', 'b', 'Schachmatt!', 'schachmatt!'],
  ['stalemate', 'k7/8/1Q6/8/8/8/8/6K1 b - - 0 1', 'w', 'Patt', 'patt'],
  ['bare kings', '8/8/4k3/8/8/4K3/8/8 w - - 0 1', 'w', 'Remis — zu wenig Material', 'remis — zu wenig material'],
  ['fifty moves', '4k3/8/8/8/8/8/4R3/4K3 w - - 100 80', 'w', 'Remis', 'remis'],
  ['running', 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1', 'w', null, '1. Zug'],
  ['running later', '4k3/8/8/8/8/8/4R3/4K3 w - - 3 27', 'b', null, '27. Zug'],
]

describe('results and summaries', () => {
  it.each(RESULTS)('%s', (_, fen, mine, result, summary) => {
    expect(resultText(new Chess(fen), mine)).toBe(result)
    expect(summarizeChess({ fen, mine, level: 'mittel' })).toBe(summary)
  })

  it('a position the rules refuse is a new game', () => {
    expect(summarizeChess({ fen: 'kaputt', mine: 'w', level: 'mittel' })).toBe('neue Partie')
  })

  it('threefold repetition counts only the moves made on this rules object', () => {
    const rules = new Chess()
    for (const move of ['Nf3', 'Nf6', 'Ng1', 'Ng8', 'Nf3', 'Nf6', 'Ng1', 'Ng8']) rules.move(move)
    expect(resultText(rules, 'w')).toBe('Remis — dreimal dieselbe Stellung')
    // The same position adopted from its string has no history.
    expect(resultText(new Chess(rules.fen()), 'w')).toBeNull()
  })
})

// Every way a game ends, reached by playing its last moves as the panel does.
const ENDS: [string, string, 'w' | 'b', string[], string][] = [
  ['the player mates', '7k/6pp/8/6N1/8/6Q1/1B6/R5K1 w - - 0 1', 'w', ['Ra8'], 'Schachmatt!'],
  ['the computer mates', '7k/6pp/8/6N1/8/6Q1/1B6/R5K1 w - - 0 1', 'b', ['Ra8'], 'Schachmatt — verloren'],
  ['stalemate', 'k7/8/2Q5/8/8/8/8/6K1 w - - 0 1', 'w', ['Qb6'], 'Patt'],
  ['fifty moves', '4k3/8/8/8/8/8/4R3/4K3 w - - 99 80', 'w', ['Ra2'], 'Remis'],
  ['too little material', '8/8/4k3/8/8/3pK3/8/8 w - - 0 1', 'w', ['Kxd3'], 'Remis — zu wenig Material'],
  [
    'threefold repetition, ended by the player',
    'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1',
    'w',
    ['Nf3', 'Nf6', 'Ng1', 'Ng8', 'Nf3', 'Nf6', 'Ng1', 'Ng8'],
    'Remis — dreimal dieselbe Stellung',
  ],
  [
    'threefold repetition, ended by the computer',
    'k7/p7/P7/8/8/8/8/2R3K1 w - - 0 1',
    'w',
    ['Kh1', 'Kb8', 'Kg1', 'Ka8', 'Kh1', 'Kb8', 'Kg1', 'Ka8'],
    'Remis — dreimal dieselbe Stellung',
  ],
]

describe('the stored summary names the result the panel shows', () => {
  it.each(ENDS)('%s', (_, fen, mine, moves, result) => {
    const rules = rulesFor(fen).rules
    let last
    for (const move of moves) last = rules.move(move)
    const state = stateAfterMove(rules, { from: last!.from, to: last!.to }, mine, 'mittel')
    expect(resultOf(rules, state)).toBe(result)
    // Stored by the host and loaded again, here or in another panel: the rules start afresh
    // from the position.
    const stored = JSON.parse(JSON.stringify({ ...state, summary: summarizeChess(state) })) as ChessState
    expect(stored.summary).toBe(result.toLowerCase())
    expect(resultOf(rulesFor(stored.fen).rules, stored)).toBe(result)
    expect(summarizeChess(stored)).toBe(result.toLowerCase())
  })

  it('a running game carries no repetition mark, also when a position came back twice', () => {
    const rules = new Chess()
    for (const move of ['Nf3', 'Nf6', 'Ng1', 'Ng8']) rules.move(move)
    const state = stateAfterMove(rules, { from: 'f6', to: 'g8' }, 'w', 'schwer')
    expect(state).toEqual({ fen: rules.fen(), last: { from: 'f6', to: 'g8' }, mine: 'w', level: 'schwer' })
    expect(summarizeChess(state)).toBe('3. Zug')
  })

  // States written before the mark existed, or with a mark that is not `true`, read as before.
  it.each([
    ['no mark', {}, '5. Zug'],
    ['a mark as text', { repeated: 'true' }, '5. Zug'],
    ['a mark as number', { repeated: 1 }, '5. Zug'],
    ['the mark', { repeated: true }, 'remis — dreimal dieselbe stellung'],
  ])('the position of a repetition with %s', (_, mark, summary) => {
    const state = {
      fen: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 8 5',
      mine: 'w',
      level: 'mittel',
      summary: '5. Zug',
      ...mark,
    } as ChessState
    expect(summarizeChess(state)).toBe(summary)
    expect(resultOf(rulesFor(state.fen).rules, state)?.toLowerCase() ?? '5. Zug').toBe(summary)
  })
})

describe('status texts', () => {
  const base = { result: null, thinking: false, lastAction: false, inCheck: false, moveNumber: 12, workerReady: true }
  it.each([
    [{ result: 'Patt', thinking: true, lastAction: true }, 'Patt — Klick für ein neues'],
    [{ thinking: true, lastAction: true, inCheck: true }, 'Der Gegner denkt'],
    [{ lastAction: true, inCheck: true }, 'Dein letzter Zug'],
    [{ inCheck: true }, 'Schach — du bist dran'],
    [{}, 'Du bist am Zug'],
  ])('%j: %s', (change, line) => {
    expect(chessStatus({ ...base, ...change }).line).toBe(line)
  })

  it.each([
    [true, '12. Zug'],
    [false, 'ohne Worker'],
  ])('worker ready %s: %s', (workerReady, right) => {
    expect(chessStatus({ ...base, workerReady }).right).toBe(right)
  })
})

describe('setup bar', () => {
  it.each([
    ['start, white', 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', 'w', true],
    ['start, black', 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', 'b', true],
    ['computer answered, black to move', 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1', 'b', true],
    ['white moved, black to answer', 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1', 'w', false],
    ['second move', 'rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2', 'w', false],
  ] as const)('%s: %s', (_, fen, mine, shown) => {
    expect(showsSetup(new Chess(fen), mine)).toBe(shown)
  })
})
