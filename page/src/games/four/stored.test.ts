import { describe, expect, it } from 'vitest'
import { newFour } from './rules'
import { acceptsFour } from './stored'

describe('acceptsFour', () => {
  const cases: { name: string; state: unknown; accepted: boolean }[] = [
    { name: 'a new game', state: newFour(1, 'mittel'), accepted: true },
    { name: '42 cells and nothing else', state: { felder: Array(42).fill(0) }, accepted: true },
    { name: '41 cells', state: { felder: Array(41).fill(0) }, accepted: false },
    { name: '43 cells', state: { felder: Array(43).fill(0) }, accepted: false },
    { name: 'cells as an object', state: { felder: { length: 42 } }, accepted: false },
    { name: 'no cells', state: { amZug: 1 }, accepted: false },
    { name: 'null', state: null, accepted: false },
    { name: 'a text', state: 'vier', accepted: false },
  ]
  it.each(cases)('$name → $accepted', ({ state, accepted }) => {
    expect(acceptsFour(state)).toBe(accepted)
  })
})
