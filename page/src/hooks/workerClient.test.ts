import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { WorkerReply, WorkerRequest } from '../workers/protocol'
import { WorkerClient, type WorkerLike } from './workerClient'

class FakeWorker implements WorkerLike {
  posted: WorkerRequest[] = []
  terminated = false
  onmessage: ((event: MessageEvent<WorkerReply>) => void) | null = null
  onerror: ((event: ErrorEvent) => void) | null = null
  postMessage(message: WorkerRequest) {
    this.posted.push(message)
  }
  terminate() {
    this.terminated = true
  }
  answer(nr: number, antwort: unknown) {
    this.onmessage?.({ data: { nr, antwort } } as MessageEvent<WorkerReply>)
  }
  fail() {
    this.onerror?.({ message: 'kaputt' } as ErrorEvent)
  }
}

function started() {
  const worker = new FakeWorker()
  const readiness: boolean[] = []
  const client = new WorkerClient<string, number>((ready) => readiness.push(ready))
  client.start(() => worker)
  return { worker, client, readiness }
}

let warn: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
})
afterEach(() => warn.mockRestore())

describe('WorkerClient', () => {
  it('numbers requests from 1 and pairs answers in any order', async () => {
    const { worker, client, readiness } = started()
    expect(readiness).toEqual([true])
    const a = client.ask('a')
    const b = client.ask('b')
    const c = client.ask('c')
    expect(worker.posted).toEqual([
      { nr: 1, frage: 'a' },
      { nr: 2, frage: 'b' },
      { nr: 3, frage: 'c' },
    ])
    worker.answer(3, 30)
    worker.answer(1, 10)
    worker.answer(2, null)
    await expect(Promise.all([a, b, c])).resolves.toEqual([10, null, 30])
    expect(client.openRequests).toBe(0)
  })

  it('ignores an answer for a number it does not wait for', async () => {
    const { worker, client } = started()
    const a = client.ask('a')
    worker.answer(7, 70)
    worker.answer(1, 10)
    worker.answer(1, 11)
    await expect(a).resolves.toBe(10)
  })

  it('after a worker error answers everything with null and is no longer ready', async () => {
    const { worker, client, readiness } = started()
    const open = [client.ask('a'), client.ask('b')]
    worker.fail()
    await expect(Promise.all(open)).resolves.toEqual([null, null])
    expect(readiness).toEqual([true, false])
    expect(client.ready).toBe(false)
    expect(warn).toHaveBeenCalledWith('lumatrellis: der Worker ist gestorben', expect.anything())
    await expect(client.ask('c')).resolves.toBeNull()
    expect(worker.posted).toHaveLength(2)
  })

  it('without a worker warns once and answers null at once', async () => {
    const readiness: boolean[] = []
    const client = new WorkerClient<string, number>((ready) => readiness.push(ready))
    client.start(() => {
      throw new Error('Module workers are not supported')
    })
    expect(warn).toHaveBeenCalledWith(
      'lumatrellis: kein Worker, es wird im Hauptthread gerechnet',
      expect.any(Error),
    )
    expect(client.ready).toBe(false)
    expect(readiness).toEqual([])
    await expect(client.ask('a')).resolves.toBeNull()
  })

  it('on stop terminates the worker and resolves open requests with null', async () => {
    const { worker, client } = started()
    const a = client.ask('a')
    client.stop()
    expect(worker.terminated).toBe(true)
    await expect(a).resolves.toBeNull()
    worker.answer(1, 10)
    expect(client.openRequests).toBe(0)
  })
})
