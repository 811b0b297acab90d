import { describe, expect, it } from 'vitest'
import { fallbackPuzzle } from './generator'
import type { ExitState } from './model'
import { acceptsExit, readState } from './stored'
import { FALLBACK, across, numbered, red, upright } from './testing/fixtures'

describe('acceptsExit', () => {
  const cases: [string, unknown, boolean][] = [
    ['a whole state', fallbackPuzzle(), true],
    ['only bars and a minimum', { balken: [], minimum: 3 }, true],
    ['null', null, false],
    ['an array', [], false],
    ['bars missing', { minimum: 3 }, false],
    ['bars not a list', { balken: {}, minimum: 3 }, false],
    ['minimum missing', { balken: [] }, false],
    ['minimum a text', { balken: [], minimum: '3' }, false],
  ]
  it.each(cases)('%s → %s', (_, state, expected) => {
    expect(acceptsExit(state)).toBe(expected)
  })
})

describe('readState', () => {
  const whole = fallbackPuzzle()

  it('plays a whole state as it is', () => {
    expect(readState(whole)).toBe(whole)
    const played = { ...whole, zuege: 2, verlauf: [whole.balken, whole.balken] }
    expect(readState(played)).toBe(played)
  })

  const filled: [string, Partial<ExitState>, Partial<ExitState>][] = [
    ['no moves counted', { zuege: undefined }, { zuege: 0 }],
    ['a negative move count', { zuege: -3 }, { zuege: 0 }],
    ['no history', { verlauf: undefined }, { verlauf: [] }],
    ['a history with a broken layout', { verlauf: [whole.balken, [null]] as never }, { verlauf: [] }],
    ['a history of another puzzle', { verlauf: [numbered([red(0)])] }, { verlauf: [] }],
    ['a solved flag the bars do not show', { fertig: true }, { fertig: false }],
    ['no solved flag on solved bars', { balken: numbered([red(4)]), fertig: undefined }, { fertig: true }],
  ]
  it.each(filled)('fills in %s', (_, change, expected) => {
    const state = { ...whole, ...change } as ExitState
    expect(readState(state)).toEqual({ ...state, ...expected })
  })

  it('keeps only the last 200 layouts of a longer history', () => {
    const verlauf = Array.from({ length: 205 }, () => whole.balken)
    expect(readState({ ...whole, verlauf })!.verlauf).toHaveLength(200)
  })

  const broken: [string, unknown[]][] = [
    ['no red bar', numbered([across(0, 0)])],
    ['two red bars', numbered([red(0), red(3)])],
    ['a red bar outside the exit row', [{ ...numbered([red(0)])[0]!, reihe: 3 }]],
    ['overlapping bars', numbered([red(0), upright(1, 1)])],
    ['a bar off the board', numbered([red(0), across(0, 5)])],
    ['a bar between cells', numbered([red(0), upright(0, 4.5)])],
    ['a bar of length 4', numbered([red(0), across(0, 0, 4)])],
    ['a bar without id', [{ ...numbered([red(0)])[0]!, id: undefined }]],
    ['two bars with one id', [...numbered([red(0)]), { ...numbered([across(0, 0)])[0]! }]],
    ['a bar that is null', [...numbered(FALLBACK), null]],
  ]
  it.each(broken)('gives up on bars with %s', (_, balken) => {
    expect(readState({ ...whole, balken } as ExitState)).toBeNull()
  })
})
