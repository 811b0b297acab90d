import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import * as HostBridge from './HostBridge'
import type { HostEventHandler, LumatrellisHost } from './types'

// A stand-in for the object the host injects: records every command, answers from a table,
// and delivers events the way the host's script does.
function fakeHost(answers: Record<string, unknown> = {}, refuse: string[] = []) {
  const calls: { cmd: string; args: Record<string, unknown> }[] = []
  const host: LumatrellisHost = {
    label: 'trell-1',
    handlers: new Map<string, Map<number, HostEventHandler>>(),
    invoke: async (cmd, args) => {
      calls.push({ cmd, args })
      if (refuse.includes(cmd)) throw new Error(`${cmd} not allowed on window "trell-1"`)
      return cmd in answers ? answers[cmd] : null
    },
    deliver(event, payload) {
      for (const [id, handler] of host.handlers.get(event) ?? []) handler({ event, id, payload })
    },
  }
  return { host, calls }
}

const globals = globalThis as { window?: unknown }
beforeEach(() => {
  globals.window = undefined
})
afterEach(() => {
  delete globals.window
})

describe('inside the shell', () => {
  it.each([
    ['dismissPanel', () => HostBridge.dismissPanel(), 'dismiss', {}],
    ['dragBy', () => HostBridge.dragBy(-3, 7.5), 'drag_by', { dx: -3, dy: 7.5 }],
    ['finishOnboarding', () => HostBridge.finishOnboarding(false), 'onboarding_done', { always: false }],
    ['applyGame', () => HostBridge.applyGame('vier', { z: 1 }), 'game_apply', { id: 'vier', state: { z: 1 } }],
    ['resetGame', () => HostBridge.resetGame('minen', {}), 'game_reset', { id: 'minen', state: {} }],
    ['switchGame', () => HostBridge.switchGame('chess'), 'game_switch', { id: 'chess' }],
  ])('%s sends its command with the host’s argument names', async (_name, call, cmd, args) => {
    const { host, calls } = fakeHost()
    globals.window = { __lumatrellis: host }
    await call()
    expect(calls).toEqual([{ cmd, args }])
  })

  it.each([
    ['loadGame', () => HostBridge.loadGame(), 'game_load', null, null],
    ['loadGame', () => HostBridge.loadGame(), 'game_load', undefined, null],
    ['loadGame', () => HostBridge.loadGame(), 'game_load', { id: '2048', state: {} }, { id: '2048', state: {} }],
    ['loadAllGames', () => HostBridge.loadAllGames(), 'game_load_all', null, {}],
    ['loadAllGames', () => HostBridge.loadAllGames(), 'game_load_all', { chess: 1 }, { chess: 1 }],
    ['loadWindowState', () => HostBridge.loadWindowState(), 'window_state', null, null],
  ])('%s turns the answer %j into %j', async (_name, call, cmd, answer, expected) => {
    const { host } = fakeHost({ [cmd]: answer })
    globals.window = { __lumatrellis: host }
    await expect(call()).resolves.toEqual(expected)
  })

  it('a failing command rejects with the host’s error', async () => {
    const { host } = fakeHost({}, ['game_switch'])
    globals.window = { __lumatrellis: host }
    await expect(HostBridge.switchGame('x')).rejects.toThrow('game_switch not allowed')
  })

  it('subscribes, hands handlers the payload only, and unsubscribes', async () => {
    const { host, calls } = fakeHost()
    globals.window = { __lumatrellis: host }
    const keys: string[] = []
    const unsubscribe = await HostBridge.onArrowKey((key) => keys.push(key))
    const listen = calls.find((c) => c.cmd === 'plugin:event|listen')!
    expect(listen.args).toMatchObject({ event: 'trell://key' })
    host.deliver('trell://key', 'left')
    host.deliver('trell://state', 'not mine')
    expect(keys).toEqual(['left'])
    unsubscribe()
    unsubscribe()
    host.deliver('trell://key', 'up')
    expect(keys).toEqual(['left'])
    await Promise.resolve()
    const unlistens = calls.filter((c) => c.cmd === 'plugin:event|unlisten')
    expect(unlistens).toEqual([
      { cmd: 'plugin:event|unlisten', args: { event: 'trell://key', eventId: listen.args.handler } },
    ])
  })

  it('a refused subscription leaves no handler behind', async () => {
    const { host } = fakeHost({}, ['plugin:event|listen'])
    globals.window = { __lumatrellis: host }
    await expect(HostBridge.onGameState(() => {})).rejects.toThrow('not allowed')
    expect(host.handlers.get('trell://game')?.size ?? 0).toBe(0)
  })

  it('says it is ready once per page', async () => {
    const { host, calls } = fakeHost()
    globals.window = { __lumatrellis: host }
    await HostBridge.announceReady()
    await HostBridge.announceReady()
    expect(calls.filter((c) => c.cmd === 'plugin:event|ready')).toHaveLength(1)
  })

  it('says it has drawn once per page, two animation frames after it was told', async () => {
    const { host, calls } = fakeHost()
    const frames: (() => void)[] = []
    globals.window = { __lumatrellis: host }
    const g = globalThis as { requestAnimationFrame?: (callback: () => void) => number }
    g.requestAnimationFrame = (callback) => frames.push(callback)
    try {
      HostBridge.announceDrawn()
      HostBridge.announceDrawn()
      const drawn = async () => {
        await new Promise((resolve) => setTimeout(resolve, 0))
        return calls.filter((c) => c.cmd === 'plugin:window|drawn').length
      }
      expect(frames).toHaveLength(1)
      frames.shift()!()
      expect(await drawn()).toBe(0)
      expect(frames).toHaveLength(1)
      frames.shift()!()
      expect(await drawn()).toBe(1)
      HostBridge.announceDrawn()
      expect(frames).toHaveLength(0)
    } finally {
      delete g.requestAnimationFrame
    }
  })
})

describe('in the browser preview', () => {
  it('sends nothing and subscribes to nothing', async () => {
    expect(HostBridge.insideShell()).toBe(false)
    const unsubscribe = await HostBridge.onWindowState(() => {})
    unsubscribe()
    await expect(HostBridge.dragBy(1, 1)).resolves.toBeUndefined()
    await expect(HostBridge.loadWindowState()).resolves.toMatchObject({ reason: 'working', game: '2048' })
    await expect(HostBridge.loadGame()).resolves.toBeNull()
    expect(HostBridge.previewPickerOpen()).toBe(false)
  })
})
