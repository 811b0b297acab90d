import { afterEach, beforeEach, expect, it, vi } from 'vitest'
import { answerFour } from './question'
import { positionOf } from './testBoards'

let warn: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
})
afterEach(() => warn.mockRestore())

const win = positionOf(['.......', '.......', '.......', '......o', '......o', 'xxx...o'])

it.each([
  { name: 'a column', frage: { brett: win, stufe: 'schwer' }, antwort: 6, warned: false },
  { name: 'null for an ended game', frage: { brett: { ...win, ende: 1 }, stufe: 'schwer' }, antwort: null, warned: false },
  { name: 'null and a warning for no board', frage: { brett: null, stufe: 'schwer' }, antwort: null, warned: true },
  { name: 'null and a warning for no question', frage: null, antwort: null, warned: true },
  {
    name: 'null and a warning for a board without cells',
    frage: { brett: { amZug: 2, ende: 0 }, stufe: 'mittel' },
    antwort: null,
    warned: true,
  },
])('answers $name', ({ frage, antwort, warned }) => {
  expect(answerFour(frage as never, () => 0.5)).toBe(antwort)
  expect(warn.mock.calls.map((call: unknown[]) => call[0])).toEqual(
    warned ? ['lumatrellis: der Gegner kam mit dem Brett nicht zurecht'] : [],
  )
})
