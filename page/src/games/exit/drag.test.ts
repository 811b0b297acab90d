import { describe, expect, it } from 'vitest'
import { previewOffset, wholeCells } from './drag'

describe('wholeCells', () => {
  const cases: [number, number][] = [
    [0, 0],
    [0.59, 0],
    [0.6, 1],
    [1.59, 1],
    [1.6, 2],
    [-0.59, 0],
    [-0.6, -1],
    [-2.7, -3],
  ]
  it.each(cases)('%d cells of pointer movement move the bar %d', (cells, expected) => {
    expect(wholeCells(cells)).toBe(expected)
  })
})

describe('previewOffset', () => {
  const cases: [string, number, { min: number; max: number }, number][] = [
    ['within the range', 1.7, { min: -1, max: 3 }, 2],
    ['far beyond an obstacle ahead', 4.2, { min: -1, max: 1 }, 1],
    ['far beyond an obstacle behind', -5, { min: -2, max: 0 }, -2],
    ['towards a side without room', 0.8, { min: -2, max: 0 }, 0],
  ]
  it.each(cases)('%s', (_, cells, range, expected) => {
    expect(previewOffset(cells, range)).toBe(expected)
  })
})
