import { describe, expect, it } from 'vitest'
import { freshField } from './field'
import { acceptsMines } from './stored'

describe('acceptsMines', () => {
  const cases: [string, unknown, boolean][] = [
    ['a fresh field', freshField(), true],
    ['64 cells of anything', { felder: new Array(64).fill(null) }, true],
    ['63 cells', { felder: new Array(63).fill({}) }, false],
    ['no cells', { gelegt: true }, false],
    ['cells that are no list', { felder: { length: 64 } }, false],
    ['null', null, false],
    ['a number', 5, false],
  ]
  it.each(cases)('%s → %s', (_name, state, expected) => {
    expect(acceptsMines(state)).toBe(expected)
  })
})
