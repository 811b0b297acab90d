import { describe, expect, it } from 'vitest'
import { overHint, status2048, summarize2048 } from './texts'
import { newGame2048, type State2048 } from './rules'

const game = (score: number, best: number, over = false): State2048 => ({
  ...newGame2048(() => 0.5, best),
  score,
  over,
})

describe('summarize2048', () => {
  const cases = [
    { state: game(0, 0), text: '0 Punkte' },
    { state: game(1234567, 1234567), text: '1234567 Punkte' },
    { state: game(980, 2000, true), text: 'vorbei bei 980 Punkten' },
  ]
  it.each(cases)('$text', ({ state, text }) => {
    expect(summarize2048(state)).toBe(text)
  })
})

describe('status2048', () => {
  const cases: { name: string; state: State2048; keys: boolean; last: boolean; line: string }[] = [
    {
      name: 'over wins over everything',
      state: game(80, 300, true),
      keys: true,
      last: true,
      line: 'Vorbei — Klick für ein neues',
    },
    {
      name: 'last action before keys',
      state: game(80, 300),
      keys: true,
      last: true,
      line: '80 Punkte · letzter Wisch',
    },
    {
      name: 'last action without keys',
      state: game(80, 300),
      keys: false,
      last: true,
      line: '80 Punkte · letzter Wisch',
    },
    { name: 'keys ready', state: game(80, 300), keys: true, last: false, line: '80 Punkte' },
    { name: 'swipe only', state: game(80, 300), keys: false, last: false, line: '80 Punkte · nur wischen' },
  ]
  it.each(cases)('$name', ({ state, keys, last, line }) => {
    expect(status2048(state, keys, last)).toEqual({ line, right: 'Bestwert 300' })
  })
})

it('overHint names the score', () => {
  expect(overHint(game(4096, 9000, true))).toBe('4096 Punkte · Klick für neu')
})
