import type { Chess } from 'chess.js'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { ChessFlow, OPPONENT_PACE_MS, type ChessFlowHost } from './flow'
import type { ChessAnswer, ChessQuestion } from './opponent/question'
import type { Level } from './opponent/values'
import { freshChess, type ChessState } from './stored'

type Write = { kind: 'show' | 'play' | 'restart'; state: ChessState }

/**
 * The game around a flow: keeps the shown state, adopts restarts as useGameState does, records
 * the writes and, like the component's effect, tells the flow of every shown state after the
 * current task. The worker's answers are handed out by the test.
 */
class Game implements ChessFlowHost {
  shown: ChessState | null = null
  writes: Write[] = []
  questions: { frage: ChessQuestion; answer: (move: ChessAnswer | null) => void }[] = []
  searchedHere: { fen: string; level: Level }[] = []
  hereAnswer: ChessAnswer | null = null
  thinking = false
  flow = new ChessFlow(this)

  constructor(state: ChessState | null) {
    this.flow.mount()
    if (state !== null) this.adoptFromOutside(state)
  }

  current = () => this.shown
  show = (state: ChessState) => this.write('show', state)
  play = (state: ChessState) => this.write('play', state)
  restart = (state: ChessState) => {
    this.flow.adopt(state)
    this.write('restart', state)
  }
  ask = (frage: ChessQuestion) => new Promise<ChessAnswer | null>((answer) => this.questions.push({ frage, answer }))
  searchHere = (rules: Chess, level: Level) => {
    this.searchedHere.push({ fen: rules.fen(), level })
    return this.hereAnswer
  }
  setThinking = (thinking: boolean) => {
    this.thinking = thinking
  }

  /** A state loaded at the mount or received from another panel. */
  adoptFromOutside(state: ChessState) {
    this.flow.adopt(state)
    this.shown = state
    queueMicrotask(() => this.flow.stateChanged())
  }

  private write(kind: Write['kind'], state: ChessState) {
    this.writes.push({ kind, state })
    this.shown = state
    queueMicrotask(() => this.flow.stateChanged())
  }

  kinds() {
    return this.writes.map((w) => w.kind)
  }
}

const position = (fen: string, mine: 'w' | 'b' = 'w', level: Level = 'mittel'): ChessState => ({ fen, mine, level })
const flush = () => vi.advanceTimersByTimeAsync(0)

beforeEach(() => {
  vi.useFakeTimers()
})
afterEach(() => {
  vi.useRealTimers()
})

describe("the player's move and the computer's answer", () => {
  it('are shown one by one and stored together as one counted action, the answer after 350 ms', async () => {
    const game = new Game(freshChess('w', 'schwer'))
    await flush()
    expect(game.flow.move('e2', 'e4')).toBe(true)
    expect(game.kinds()).toEqual(['show'])
    expect(game.shown).toMatchObject({ last: { from: 'e2', to: 'e4' }, mine: 'w', level: 'schwer' })
    await flush()
    expect(game.thinking).toBe(true)
    const afterE4 = 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1'
    expect(game.questions.map((q) => q.frage)).toEqual([{ fen: afterE4, level: 'schwer' }])
    // The player cannot move while the computer thinks.
    expect(game.flow.move('d2', 'd4')).toBe(false)

    // An answer before the 350 ms have passed waits for them.
    game.questions[0]!.answer({ from: 'e7', to: 'e5' })
    await vi.advanceTimersByTimeAsync(OPPONENT_PACE_MS - 1)
    expect(game.kinds()).toEqual(['show'])
    await vi.advanceTimersByTimeAsync(1)
    expect(game.kinds()).toEqual(['show', 'play'])
    expect(game.shown).toEqual({
      fen: 'rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2',
      last: { from: 'e7', to: 'e5' },
      mine: 'w',
      level: 'schwer',
    })
    expect(game.thinking).toBe(false)
    expect(game.searchedHere).toEqual([])
    expect(game.flow.move('d2', 'd4')).toBe(true)
  })

  it('without an answer from the worker, the main thread searches the same position and level', async () => {
    const game = new Game(freshChess('w', 'leicht'))
    await flush()
    game.hereAnswer = { from: 'g8', to: 'f6' }
    game.flow.move('d2', 'd4')
    await flush()
    game.questions[0]!.answer(null)
    await vi.advanceTimersByTimeAsync(OPPONENT_PACE_MS)
    expect(game.searchedHere).toEqual([{ fen: game.questions[0]!.frage.fen, level: 'leicht' }])
    expect(game.kinds()).toEqual(['show', 'play'])
    expect(game.shown!.last).toEqual({ from: 'g8', to: 'f6' })
  })

  it('playing black, the computer moves first: not before 350 ms, stored uncounted', async () => {
    const game = new Game(null)
    game.restart(freshChess('b', 'mittel'))
    await flush()
    expect(game.questions).toHaveLength(1)
    game.questions[0]!.answer({ from: 'e2', to: 'e4' })
    await vi.advanceTimersByTimeAsync(OPPONENT_PACE_MS - 1)
    expect(game.kinds()).toEqual(['restart'])
    await vi.advanceTimersByTimeAsync(1)
    expect(game.kinds()).toEqual(['restart', 'restart'])
    expect(game.shown).toMatchObject({ last: { from: 'e2', to: 'e4' }, mine: 'b' })
    expect(game.flow.rules.turn()).toBe('b')
  })
})

describe("the player's move", () => {
  const promotes = position('7k/P7/8/8/8/8/8/K7 w - - 0 1')

  it.each([
    ['an illegal move', promotes, 'a1', 'a3'],
    ['a move of the computer’s piece', promotes, 'h8', 'g8'],
    ['a move when the computer is to move', position('7k/P7/8/8/8/8/8/K7 b - - 0 1'), 'h8', 'g8'],
    ['a move in a game that is over', position('k7/8/1QK5/8/8/8/8/8 b - - 0 1', 'b'), 'a8', 'a7'],
  ])('%s is refused and nothing is written', async (_, state, from, to) => {
    const game = new Game(state)
    await flush()
    const writes = game.kinds().length
    expect(game.flow.move(from, to)).toBe(false)
    expect(game.kinds()).toHaveLength(writes)
  })

  it('a pawn that reaches the last rank becomes a queen', async () => {
    const game = new Game(promotes)
    await flush()
    expect(game.flow.move('a7', 'a8')).toBe(true)
    expect(game.flow.rules.get('a8')).toEqual({ type: 'q', color: 'w' })
  })

  it('a move that ends the game is stored at once, counted, and the computer is not asked', async () => {
    const game = new Game(position('7k/6pp/8/6N1/8/6Q1/1B6/R5K1 w - - 0 1'))
    await flush()
    expect(game.flow.move('a1', 'a8')).toBe(true)
    expect(game.kinds()).toEqual(['play'])
    await vi.advanceTimersByTimeAsync(OPPONENT_PACE_MS * 2)
    expect(game.questions).toEqual([])
    expect(game.thinking).toBe(false)
  })
})

describe('a state that changes while the computer thinks', () => {
  it('a state from another panel drops the answer; the shown state gets its own turn', async () => {
    const game = new Game(freshChess())
    await flush()
    game.flow.move('e2', 'e4')
    await flush()
    const other = position('rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1')
    game.adoptFromOutside(other)
    await flush()
    game.questions[0]!.answer({ from: 'e7', to: 'e5' })
    await vi.advanceTimersByTimeAsync(OPPONENT_PACE_MS)
    expect(game.kinds()).toEqual(['show'])
    expect(game.shown).toBe(other)
    // The newer position is asked about in turn, and its answer is not counted.
    expect(game.questions.map((q) => q.frage.fen)).toEqual([expect.stringContaining('4P3'), other.fen])
    game.questions[1]!.answer({ from: 'd7', to: 'd5' })
    await vi.advanceTimersByTimeAsync(OPPONENT_PACE_MS)
    expect(game.kinds()).toEqual(['show', 'restart'])
    expect(game.shown!.last).toEqual({ from: 'd7', to: 'd5' })
  })

  it('after the unmount nothing is searched or written', async () => {
    const game = new Game(freshChess())
    await flush()
    game.flow.move('e2', 'e4')
    await flush()
    game.flow.unmount()
    game.questions[0]!.answer(null)
    await vi.advanceTimersByTimeAsync(OPPONENT_PACE_MS)
    expect(game.searchedHere).toEqual([])
    expect(game.kinds()).toEqual(['show'])
  })
})
