import { describe, expect, it } from 'vitest'
import { cellOfSquare, squareOfCell } from './geometry'

describe('board geometry', () => {
  it.each([
    ['w', 0, 0, 'a8'],
    ['w', 7, 7, 'h1'],
    ['w', 6, 4, 'e2'],
    ['b', 0, 0, 'h1'],
    ['b', 7, 7, 'a8'],
    ['b', 1, 3, 'e2'],
  ] as const)('with %s at the bottom, cell (%d, %d) is %s and back', (bottom, row, column, square) => {
    expect(squareOfCell(bottom, row, column)).toBe(square)
    expect(cellOfSquare(bottom, square)).toEqual({ row, column })
  })
})
