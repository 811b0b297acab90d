import { describe, expect, it } from 'vitest'
import { statusExit, summarizeExit } from './texts'
import { FALLBACK, playing } from './testing/fixtures'

const at = (zuege: number, fertig = false) => playing(FALLBACK, { zuege, fertig, minimum: 10 })

describe('summarizeExit', () => {
  const cases = [
    { state: at(0), expected: 'Zug 0 · mindestens 10' },
    { state: at(3), expected: 'Zug 3 · mindestens 10' },
    { state: at(9, true), expected: 'geschafft in 9 Zügen' },
  ]
  it.each(cases)('$expected', ({ state, expected }) => {
    expect(summarizeExit(state)).toBe(expected)
  })
})

describe('statusExit', () => {
  const cases = [
    { name: 'solved, also on the last action', state: at(9, true), lastAction: true, line: 'Geschafft in 9 Zügen — gleich das nächste' },
    { name: 'the last action before the panel goes', state: at(0), lastAction: true, line: 'Deine letzte Verschiebung' },
    { name: 'a new puzzle', state: at(0), lastAction: false, line: 'Den roten Balken nach rechts hinaus' },
    { name: 'under way', state: at(4), lastAction: false, line: 'Zug 4' },
  ]
  it.each(cases)('$name', ({ state, lastAction, line }) => {
    expect(statusExit(state, lastAction)).toEqual({ line, right: 'mind. 10' })
  })
})
