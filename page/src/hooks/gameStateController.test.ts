import { describe, expect, it, vi } from 'vitest'
import type { GameEvent, Unsubscribe } from '../bridge/types'
import { GameStateController, type GameStateBridge, type GameStateOptions } from './gameStateController'

interface Toy {
  n: number
  mark?: string
  summary?: unknown
}

const isToy = (s: unknown): boolean => typeof (s as Toy | null)?.n === 'number'

// A stand-in host: answers game_load with `stored`, records writes and subscriptions.
function fakeBridge(stored: GameEvent | null) {
  let handler: ((event: GameEvent) => void) | null = null
  let finishLoad: (() => void) | null = null
  let finishSubscribe: (() => void) | null = null
  const unsubscribe = vi.fn<Unsubscribe>()
  const bridge: GameStateBridge = {
    loadGame: () => new Promise((resolve) => (finishLoad = () => resolve(stored))),
    onGameState: (h) =>
      new Promise((resolve) => {
        handler = h
        finishSubscribe = () => resolve(unsubscribe)
      }),
    applyGame: vi.fn(async () => {}),
    resetGame: vi.fn(async () => {}),
  }
  return {
    bridge,
    unsubscribe,
    deliver: (event: GameEvent) => handler?.(event),
    answerLoad: async () => {
      finishLoad?.()
      await flush()
    },
    answerSubscribe: async () => {
      finishSubscribe?.()
      await flush()
    },
  }
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0))

function setup(stored: GameEvent | null, extra: Partial<GameStateOptions<Toy>> = {}) {
  const host = fakeBridge(stored)
  const shown: Toy[] = []
  const adopted: Toy[] = []
  const options: GameStateOptions<Toy> = {
    id: 'toy',
    fresh: () => ({ n: 0 }),
    accepts: isToy,
    summarize: (s) => `Stand ${s.n}`,
    adopt: (s) => adopted.push(s),
    ...extra,
  }
  const controller = new GameStateController(options, host.bridge, (s) => shown.push(s))
  return { host, shown, adopted, controller }
}

describe('loading at mount', () => {
  it.each([
    {
      what: 'a stored state with its summary is shown at rest and not written',
      stored: { id: 'toy', state: { n: 5, mark: 'moved', summary: 'Stand 5' } },
      shown: { n: 5, summary: 'Stand 5' },
      reset: null,
    },
    {
      what: 'a stored state without summary is shown and stored again with one',
      stored: { id: 'toy', state: { n: 5 } },
      shown: { n: 5 },
      reset: { n: 5, summary: 'Stand 5' },
    },
    {
      what: 'an empty summary counts as present',
      stored: { id: 'toy', state: { n: 5, summary: '' } },
      shown: { n: 5, summary: '' },
      reset: null,
    },
    {
      what: 'a summary that is no text is repaired',
      stored: { id: 'toy', state: { n: 5, summary: 12 } },
      shown: { n: 5, summary: 12 },
      reset: { n: 5, summary: 'Stand 5' },
    },
    {
      what: 'nothing stored starts a fresh game',
      stored: null,
      shown: { n: 0 },
      reset: { n: 0, summary: 'Stand 0' },
    },
    {
      what: 'another game stored starts a fresh game',
      stored: { id: 'chess', state: { n: 9, summary: 'x' } },
      shown: { n: 0 },
      reset: { n: 0, summary: 'Stand 0' },
    },
    {
      what: 'a state the validator refuses starts a fresh game',
      stored: { id: 'toy', state: { felder: [] } },
      shown: { n: 0 },
      reset: { n: 0, summary: 'Stand 0' },
    },
  ])('$what', async ({ stored, shown, reset }) => {
    const atRest = ({ mark: _mark, ...rest }: Toy): Toy => rest
    const { host, shown: seen, adopted, controller } = setup(stored, { atRest })
    controller.mount()
    await host.answerLoad()
    expect(seen).toEqual([shown])
    expect(adopted).toEqual([shown])
    expect(controller.current).toEqual(shown)
    expect(host.bridge.applyGame).not.toHaveBeenCalled()
    if (reset === null) expect(host.bridge.resetGame).not.toHaveBeenCalled()
    else expect(host.bridge.resetGame).toHaveBeenCalledExactlyOnceWith('toy', reset)
  })

  it('shows nothing when the answer comes after unmount', async () => {
    const { host, shown, controller } = setup(null)
    controller.mount()
    controller.unmount()
    await host.answerLoad()
    expect(shown).toEqual([])
    expect(host.bridge.resetGame).not.toHaveBeenCalled()
  })
})

describe('adoption of other panels’ writes', () => {
  it('takes over a valid state of its own game without atRest and sends nothing back', async () => {
    const atRest = vi.fn((s: Toy) => s)
    const { host, shown, adopted, controller } = setup(null, { atRest })
    controller.mount()
    await host.answerSubscribe()
    host.deliver({ id: 'toy', state: { n: 7, mark: 'moved' } })
    expect(shown).toEqual([{ n: 7, mark: 'moved' }])
    expect(adopted).toEqual([{ n: 7, mark: 'moved' }])
    expect(atRest).not.toHaveBeenCalled()
    expect(host.bridge.applyGame).not.toHaveBeenCalled()
    expect(host.bridge.resetGame).not.toHaveBeenCalled()
  })

  it.each([
    ['another game', { id: 'chess', state: { n: 7 } }],
    ['an invalid state', { id: 'toy', state: { n: 'sieben' } }],
  ])('ignores %s', async (_what, event) => {
    const { host, shown, controller } = setup(null)
    controller.mount()
    await host.answerSubscribe()
    host.deliver(event)
    expect(shown).toEqual([])
  })

  it('ends a subscription that arrives after unmount at once', async () => {
    const { host, shown, controller } = setup(null)
    controller.mount()
    controller.unmount()
    await host.answerSubscribe()
    expect(host.unsubscribe).toHaveBeenCalledOnce()
    host.deliver({ id: 'toy', state: { n: 1 } })
    expect(shown).toEqual([])
  })

  it('ends its subscription on unmount', async () => {
    const { host, controller } = setup(null)
    controller.mount()
    await host.answerSubscribe()
    controller.unmount()
    expect(host.unsubscribe).toHaveBeenCalledOnce()
  })
})

describe('play and restart', () => {
  it('play shows the state and stores it counted, with its summary replaced', () => {
    const { host, shown, adopted, controller } = setup(null)
    controller.play({ n: 3, summary: 'alt' })
    expect(shown).toEqual([{ n: 3, summary: 'alt' }])
    expect(controller.current).toEqual({ n: 3, summary: 'alt' })
    expect(adopted).toEqual([])
    expect(host.bridge.applyGame).toHaveBeenCalledExactlyOnceWith('toy', { n: 3, summary: 'Stand 3' })
    expect(host.bridge.resetGame).not.toHaveBeenCalled()
  })

  it('restart adopts, shows and stores uncounted; without a state it starts fresh', () => {
    const { host, shown, adopted, controller } = setup(null)
    controller.restart({ n: 4 })
    controller.restart()
    expect(adopted).toEqual([{ n: 4 }, { n: 0 }])
    expect(shown).toEqual([{ n: 4 }, { n: 0 }])
    expect(host.bridge.resetGame).toHaveBeenNthCalledWith(1, 'toy', { n: 4, summary: 'Stand 4' })
    expect(host.bridge.resetGame).toHaveBeenNthCalledWith(2, 'toy', { n: 0, summary: 'Stand 0' })
    expect(host.bridge.applyGame).not.toHaveBeenCalled()
  })

  it('a refused write changes nothing shown', async () => {
    const { host, shown, controller } = setup(null)
    vi.mocked(host.bridge.applyGame).mockRejectedValueOnce(new Error('nicht erlaubt'))
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    controller.play({ n: 1 })
    await flush()
    expect(shown).toEqual([{ n: 1 }])
    expect(warn).toHaveBeenCalledOnce()
    warn.mockRestore()
  })
})
