import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FourFlow, NEXT_GAME_MS, THINK_MS, type FourFlowHost } from './flow'
import type { FourQuestion } from './question'
import { newFour, type FourState } from './rules'
import { felderOf } from './testBoards'

type Write = { kind: 'show' | 'play' | 'restart'; state: FourState }

/**
 * The game around a flow: keeps the shown state, records the writes and, like the component's
 * effect, tells the flow every shown state after the current task. The worker's answers are
 * handed out by the test.
 */
class Game implements FourFlowHost {
  shown: FourState | null = null
  writes: Write[] = []
  questions: { frage: FourQuestion; answer: (column: number | null) => void }[] = []
  searchedHere: FourQuestion[] = []
  hereAnswer: number | null = null
  pressedColumn: number | null = null
  thinking = false
  flow = new FourFlow(this)

  constructor(state: FourState | null) {
    this.flow.mount()
    if (state !== null) this.show(state)
  }

  current = () => this.shown
  show = (state: FourState) => this.write('show', state)
  play = (state: FourState) => this.write('play', state)
  restart = (state: FourState) => this.write('restart', state)
  ask = (frage: FourQuestion) => new Promise<number | null>((answer) => this.questions.push({ frage, answer }))
  searchHere = (frage: FourQuestion) => {
    this.searchedHere.push(frage)
    return this.hereAnswer
  }
  setPressed = (column: number | null) => {
    this.pressedColumn = column
  }
  setThinking = (thinking: boolean) => {
    this.thinking = thinking
  }

  private write(kind: Write['kind'], state: FourState) {
    this.writes.push({ kind, state })
    this.shown = state
    queueMicrotask(() => this.flow.stateChanged(state))
  }

  /** A whole click on one column. */
  click(column: number) {
    this.flow.press(column)
    this.flow.release(column)
  }
  kinds() {
    return this.writes.map((w) => w.kind)
  }
}

const running = (rows: string[], amZug: number, stufe = 'mittel'): FourState => ({
  felder: felderOf(...rows),
  amZug,
  ende: 0,
  stufe,
})
const flush = () => vi.advanceTimersByTimeAsync(0)

beforeEach(() => {
  vi.useFakeTimers()
})
afterEach(() => {
  vi.useRealTimers()
})

describe("the player's disc and the computer's answer", () => {
  it('are shown one by one and stored together as one counted action, the answer after 300 ms', async () => {
    const game = new Game(newFour(1, 'schwer'))
    await flush()
    game.click(3)
    expect(game.kinds()).toEqual(['show', 'show'])
    expect(game.shown).toMatchObject({ amZug: 2, letzte: 38, stufe: 'schwer' })
    await flush()
    expect(game.thinking).toBe(true)
    expect(game.flow.inputOpen()).toBe(false)
    expect(game.questions.map((q) => q.frage)).toEqual([{ brett: game.shown, stufe: 'schwer' }])

    // An answer before the 300 ms have passed waits for them.
    game.questions[0]!.answer(4)
    await vi.advanceTimersByTimeAsync(THINK_MS - 1)
    expect(game.kinds()).toEqual(['show', 'show'])
    await vi.advanceTimersByTimeAsync(1)
    expect(game.kinds()).toEqual(['show', 'show', 'play'])
    const stored = game.writes[2]!.state
    expect(stored.felder[38]).toBe(1)
    expect(stored.felder[39]).toBe(2)
    expect(stored).toMatchObject({ amZug: 1, ende: 0, letzte: 39, stufe: 'schwer' })
    expect(Object.keys(stored)).toEqual(['felder', 'amZug', 'ende', 'letzte', 'stufe'])
    expect([game.thinking, game.flow.inputOpen()]).toEqual([false, true])
    expect(game.searchedHere).toEqual([])
  })

  it('without an answer from the worker, the main thread searches the same question', async () => {
    const game = new Game(newFour(1, 'leicht'))
    await flush()
    game.hereAnswer = 0
    game.click(6)
    await flush()
    game.questions[0]!.answer(null)
    await vi.advanceTimersByTimeAsync(THINK_MS)
    expect(game.searchedHere).toEqual([game.questions[0]!.frage])
    expect(game.kinds()).toEqual(['show', 'show', 'play'])
    expect(game.shown!.felder[35]).toBe(2)
  })

  it('no column at all, or one that takes no disc, ends the turn without a write', async () => {
    const full = running(['.xoxoxo', 'xoxoxox', 'xoxoxox', 'oxoxoxo', 'oxoxoxo', 'xoxoxox'], 2)
    for (const answer of [null, 1]) {
      const game = new Game(full)
      await flush()
      game.questions[0]!.answer(answer)
      await vi.advanceTimersByTimeAsync(THINK_MS)
      expect(game.kinds()).toEqual(['show'])
      expect(game.thinking).toBe(false)
    }
  })
})

describe('the end of a game and the next one', () => {
  const wins = running(['.......', '.......', '.......', '.......', 'ooo....', 'xxx.o..'], 1, 'leicht')

  it("the player's winning disc is stored at once and the computer is not asked", async () => {
    const game = new Game(wins)
    await flush()
    game.click(3)
    expect(game.kinds()).toEqual(['show', 'play'])
    expect(game.shown).toMatchObject({ ende: 1, reihe: [35, 36, 37, 38], stufe: 'leicht' })
    await vi.advanceTimersByTimeAsync(NEXT_GAME_MS - 1)
    expect(game.questions).toEqual([])
    expect(game.kinds()).toEqual(['show', 'play'])
  })

  it('after a win the computer begins, its first disc no earlier than 300 ms later, uncounted', async () => {
    const game = new Game(wins)
    await flush()
    game.click(3)
    await vi.advanceTimersByTimeAsync(NEXT_GAME_MS)
    expect(game.kinds()).toEqual(['show', 'play', 'restart'])
    expect(game.shown).toEqual(newFour(2, 'leicht'))
    await flush()
    game.questions[0]!.answer(3)
    await vi.advanceTimersByTimeAsync(THINK_MS - 1)
    expect(game.writes).toHaveLength(3)
    await vi.advanceTimersByTimeAsync(1)
    expect(game.kinds()).toEqual(['show', 'play', 'restart', 'restart'])
    expect(game.shown).toMatchObject({ amZug: 1, letzte: 38, stufe: 'leicht' })
  })

  it.each([
    { name: 'a loss', ende: 2 },
    { name: 'a draw', ende: 3 },
  ])('after $name the player begins', async ({ ende }) => {
    const game = new Game({ ...newFour(1, 'schwer'), ende })
    await flush()
    expect(game.flow.inputOpen()).toBe(false)
    await vi.advanceTimersByTimeAsync(NEXT_GAME_MS)
    expect(game.shown).toEqual(newFour(1, 'schwer'))
    expect(game.kinds()).toEqual(['show', 'restart'])
  })

  it('a new state before the timer fires cancels it', async () => {
    const game = new Game({ ...newFour(1, 'schwer'), ende: 2 })
    await vi.advanceTimersByTimeAsync(NEXT_GAME_MS - 100)
    game.show(newFour(1, 'leicht'))
    await vi.advanceTimersByTimeAsync(NEXT_GAME_MS)
    expect(game.kinds()).toEqual(['show', 'show'])
  })

  it('unmounting cancels the timer', async () => {
    const game = new Game({ ...newFour(1, 'schwer'), ende: 1 })
    await flush()
    game.flow.unmount()
    await vi.advanceTimersByTimeAsync(NEXT_GAME_MS * 2)
    expect(game.kinds()).toEqual(['show'])
  })
})

describe('the computer to move in a state that was loaded', () => {
  it('answers it with an uncounted write', async () => {
    const game = new Game(running(['.......', '.......', '.......', '.......', '.......', '...x...'], 2))
    await flush()
    game.questions[0]!.answer(2)
    await vi.advanceTimersByTimeAsync(THINK_MS)
    expect(game.kinds()).toEqual(['show', 'restart'])
  })

  it('an answer after unmounting changes nothing and starts no search on the main thread', async () => {
    const game = new Game(running(['.......', '.......', '.......', '.......', '.......', '...x...'], 2))
    await flush()
    game.flow.unmount()
    game.questions[0]!.answer(null)
    await vi.advanceTimersByTimeAsync(THINK_MS)
    expect(game.kinds()).toEqual(['show'])
    expect(game.searchedHere).toEqual([])
  })

  it('asks once, however often the same state is told', async () => {
    const state = running(['.......', '.......', '.......', '.......', '.......', '...x...'], 2)
    const game = new Game(state)
    await flush()
    game.flow.stateChanged(state)
    game.flow.stateChanged(state)
    expect(game.questions).toHaveLength(1)
  })
})

describe('an answer for a board that was replaced meanwhile', () => {
  it('is dropped: a level chosen while the computer prepares its first disc stays', async () => {
    const game = new Game(newFour(2, 'mittel'))
    await flush()
    game.restart(newFour(1, 'schwer'))
    await flush()
    game.questions[0]!.answer(3)
    await vi.advanceTimersByTimeAsync(THINK_MS)
    expect(game.shown).toEqual(newFour(1, 'schwer'))
    expect(game.kinds()).toEqual(['show', 'restart'])
    expect(game.flow.inputOpen()).toBe(true)
  })

  it('a state taken over with the computer to move gets its own answer', async () => {
    const game = new Game(newFour(2, 'mittel'))
    await flush()
    const adopted = running(['.......', '.......', '.......', '.......', '.......', 'x.....o'], 2, 'leicht')
    game.show(adopted)
    await flush()
    expect(game.questions).toHaveLength(1)
    game.questions[0]!.answer(3)
    await vi.advanceTimersByTimeAsync(THINK_MS)
    expect(game.questions.map((q) => q.frage.brett)).toEqual([newFour(2, 'mittel'), adopted])
    game.questions[1]!.answer(5)
    await vi.advanceTimersByTimeAsync(THINK_MS)
    expect(game.kinds()).toEqual(['show', 'show', 'restart'])
    expect(game.shown).toMatchObject({ letzte: 40, stufe: 'leicht' })
  })
})

describe('press, preview and release', () => {
  const board = running(['.......', '...o...', '...x...', '...o...', '...x...', '...o...'], 1)
  const steps: {
    name: string
    press: number | null
    moves: (number | null)[]
    preview: (number | null)[]
    release: number | null
    dropped: number | null
  }[] = [
    { name: 'a click drops into the column', press: 2, moves: [], preview: [], release: 2, dropped: 37 },
    {
      name: 'the preview follows the pointer and stays where it was beside the columns',
      press: 1,
      moves: [2, null, 4],
      preview: [2, 2, 4],
      release: 4,
      dropped: 39,
    },
    {
      name: 'a press beside every column starts no preview, even over a column later',
      press: null,
      moves: [3, 5],
      preview: [null, null],
      release: 5,
      dropped: null,
    },
    { name: 'a release over another column drops nothing', press: 1, moves: [], preview: [], release: 2, dropped: null },
    { name: 'a release beside the board drops nothing', press: 1, moves: [null], preview: [1], release: null, dropped: null },
    // Column 3 is full up to the top row but one: its last cell is (0, 3).
    { name: 'a full column drops nothing', press: 3, moves: [], preview: [], release: 3, dropped: null },
  ]
  it.each(steps)('$name', async ({ press, moves, preview, release, dropped }) => {
    const full = { ...board, felder: board.felder.map((v, i) => (i === 3 ? 1 : v)) }
    const game = new Game(full)
    await flush()
    expect(game.flow.press(press)).toBe(true)
    expect(game.pressedColumn).toBe(press)
    const seen = moves.map((column) => {
      game.flow.move(column)
      return game.pressedColumn
    })
    expect(seen).toEqual(preview)
    game.flow.release(release)
    expect(game.pressedColumn).toBeNull()
    if (dropped === null) expect(game.kinds()).toEqual(['show'])
    else expect(game.shown!.felder[dropped]).toBe(1)
  })

  it.each([
    { name: 'the computer to move', state: running(Array(6).fill('.......'), 2) },
    { name: 'an ended game', state: { ...newFour(1, 'mittel'), ende: 2 } },
  ])('no press is taken with $name', async ({ state }) => {
    const game = new Game(state)
    await flush()
    expect(game.flow.press(3)).toBe(false)
    expect(game.pressedColumn).toBeNull()
  })

  it('no press is taken while the computer thinks', async () => {
    const game = new Game(newFour(1, 'mittel'))
    await flush()
    game.click(3)
    await flush()
    expect(game.flow.press(2)).toBe(false)
  })

  it('a state taken over while the button is down, with the computer to move, takes no disc', async () => {
    const game = new Game(newFour(1, 'mittel'))
    await flush()
    game.flow.press(2)
    game.shown = { ...newFour(2, 'mittel') }
    game.flow.release(2)
    expect(game.kinds()).toEqual(['show'])
  })
})
