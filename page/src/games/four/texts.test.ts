import { describe, expect, it } from 'vitest'
import { newFour, type FourState } from './rules'
import { statusFour, summarizeFour } from './texts'

const state = (ende: number, amZug = 1): FourState => ({ ...newFour(1, 'mittel'), ende, amZug })

describe('summarizeFour', () => {
  const cases = [
    { state: state(1), text: 'gewonnen' },
    { state: state(2), text: 'verloren' },
    { state: state(3), text: 'unentschieden' },
    { state: state(0, 1), text: 'du bist dran' },
    { state: state(0, 2), text: 'der Rechner denkt' },
  ]
  it.each(cases)('$text', ({ state, text }) => {
    expect(summarizeFour(state)).toBe(text)
  })
})

describe('statusFour', () => {
  const cases: { name: string; state: FourState; thinking: boolean; last: boolean; line: string }[] = [
    { name: 'a win before everything', state: state(1), thinking: true, last: true, line: 'Gewonnen — gleich das nächste' },
    { name: 'a loss', state: state(2), thinking: false, last: true, line: 'Verloren — gleich das nächste' },
    { name: 'a draw', state: state(3), thinking: false, last: false, line: 'Unentschieden — gleich das nächste' },
    { name: 'thinking before the last action', state: state(0, 2), thinking: true, last: true, line: 'Der Rechner denkt' },
    { name: 'the last action', state: state(0), thinking: false, last: true, line: 'Deine letzte Scheibe' },
    { name: 'the player to move', state: state(0), thinking: false, last: false, line: 'Du bist am Zug' },
  ]
  it.each(cases)('$name', ({ state, thinking, last, line }) => {
    expect(statusFour(state, 'schwer', thinking, last, true)).toEqual({ line, right: 'schwer' })
  })

  it('names the missing worker instead of the level', () => {
    expect(statusFour(state(0), 'leicht', false, false, false).right).toBe('ohne Worker')
  })
})
