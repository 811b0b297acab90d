import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import * as HostBridge from '../bridge/HostBridge'
import type { HostEventHandler, LumatrellisHost } from '../bridge/types'
import { listenForHostKeys, type ArrowKeySource } from './hostKeys'
import type { Direction } from './directions'

/** A stand-in for the object the host injects into a panel page: records commands, delivers events. */
function standInHost() {
  const calls: { cmd: string; args: Record<string, unknown> }[] = []
  const handlers = new Map<string, Map<number, HostEventHandler>>()
  const host: LumatrellisHost = {
    label: 'trell-1',
    handlers,
    invoke(cmd, args) {
      calls.push({ cmd, args })
      return Promise.resolve(cmd === 'plugin:event|listen' ? args.handler : null)
    },
    deliver(event, payload) {
      for (const [id, handler] of handlers.get(event) ?? []) handler({ event, id, payload })
    },
  }
  return { host, calls }
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))
// The first wait includes loading the bridge's window module, which a machine busy with builds can
// take well over vitest's default second for.
const LOADED = { timeout: 15_000 }

describe('host arrow keys through the bridge', () => {
  let host: ReturnType<typeof standInHost>
  beforeEach(() => {
    host = standInHost()
    vi.stubGlobal('window', { __lumatrellis: host.host })
  })
  afterEach(() => {
    vi.unstubAllGlobals()
  })

  // The bridge loads its window module on first use: wait for the listen command, then for its answer.
  async function subscribed() {
    await vi.waitFor(() => expect(host.calls.map((call) => call.cmd)).toContain('plugin:event|listen'), LOADED)
    await settle()
  }

  it('subscribes to "trell://key" and moves for each direction the host names', async () => {
    const moves: Direction[] = []
    const stop = listenForHostKeys(HostBridge, (direction) => moves.push(direction))
    await subscribed()
    expect(host.calls).toEqual([
      { cmd: 'plugin:event|listen', args: { event: 'trell://key', handler: expect.any(Number) } },
    ])
    for (const key of ['up', 'down', 'left', 'right', 'left']) host.host.deliver('trell://key', key)
    expect(moves).toEqual(['up', 'down', 'left', 'right', 'left'])
    stop()
  })

  it.each([['Up'], ['space'], [''], [42], [null], [{ key: 'up' }], [['up']]])(
    'ignores the payload %j',
    async (payload) => {
      const onMove = vi.fn()
      const stop = listenForHostKeys(HostBridge, onMove)
      await subscribed()
      host.host.deliver('trell://key', payload)
      host.host.deliver('trell://key', 'up')
      expect(onMove.mock.calls).toEqual([['up']])
      stop()
    },
  )

  it('hears nothing of other events', async () => {
    const onMove = vi.fn()
    const stop = listenForHostKeys(HostBridge, onMove)
    await subscribed()
    host.host.deliver('trell://game', 'left')
    host.host.deliver('trell://state', 'up')
    expect(onMove).not.toHaveBeenCalled()
    stop()
  })

  it('ends the subscription on stop; later keys change nothing', async () => {
    const onMove = vi.fn()
    const stop = listenForHostKeys(HostBridge, onMove)
    await subscribed()
    stop()
    await settle()
    expect(host.calls.map((call) => call.cmd)).toEqual(['plugin:event|listen', 'plugin:event|unlisten'])
    host.host.deliver('trell://key', 'up')
    expect(onMove).not.toHaveBeenCalled()
  })

  it('ends a subscription that completes after stop at once', async () => {
    const onMove = vi.fn()
    const stop = listenForHostKeys(HostBridge, onMove)
    stop() // before the host has answered the listen command
    await vi.waitFor(() => expect(host.calls.map((call) => call.cmd)).toContain('plugin:event|unlisten'), LOADED)
    expect(host.calls.map((call) => call.cmd)).toEqual(['plugin:event|listen', 'plugin:event|unlisten'])
    host.host.deliver('trell://key', 'up')
    expect(onMove).not.toHaveBeenCalled()
  })
})

describe('host arrow keys with a slow source', () => {
  function slowSource() {
    let handler: ((key: string) => void) | null = null
    let finish: (end: () => void) => void = () => {}
    const source: ArrowKeySource = {
      onArrowKey(h) {
        handler = h
        return new Promise((resolve) => (finish = resolve))
      },
    }
    return { source, send: (key: string) => handler?.(key), finish: (end: () => void) => finish(end) }
  }

  it('drops keys that arrive after stop even while the subscription is still open', async () => {
    const slow = slowSource()
    const onMove = vi.fn()
    const stop = listenForHostKeys(slow.source, onMove)
    slow.send('up')
    stop()
    slow.send('down')
    const end = vi.fn()
    slow.finish(end)
    await settle()
    expect(onMove.mock.calls).toEqual([['up']])
    expect(end).toHaveBeenCalledOnce()
  })

  it('does not treat a refused subscription as a key', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const onMove = vi.fn()
    const stop = listenForHostKeys({ onArrowKey: () => Promise.reject(new Error('refused')) }, onMove)
    await settle()
    expect(onMove).not.toHaveBeenCalled()
    expect(warn).toHaveBeenCalled()
    stop()
    warn.mockRestore()
  })
})
