import { expect, it } from 'vitest'
import { DISC_R, GRID_X, GRID_Y, cellCentre, columnAt } from './geometry'

it('lays the grid out in the middle of the plate', () => {
  expect(GRID_X).toBeCloseTo(10.1, 10)
  expect(GRID_Y).toBe(9)
  expect(DISC_R).toBeCloseTo(4.104, 10)
  const { cx, cy } = cellCentre(5, 6)
  expect(cx).toBeCloseTo(10.1 + 11.4 * 6 + 5.7, 10)
  expect(cy).toBeCloseTo(9 + 11.4 * 5 + 5.7, 10)
})

// A drawing 200 px wide at 50 px from the left: one view-box unit is 2 px.
const rect = { left: 50, width: 200 }
it.each([
  { name: 'the plate edge left of the grid', x: 50 + 2 * 10, column: null },
  { name: 'the left edge of column 0', x: 50 + 2 * 10.1, column: 0 },
  { name: 'the middle of column 3', x: 50 + 2 * 50, column: 3 },
  { name: 'just before column 4', x: 50 + 2 * (10.1 + 4 * 11.4) - 0.01, column: 3 },
  { name: 'the right end of column 6', x: 50 + 2 * (10.1 + 7 * 11.4) - 0.01, column: 6 },
  { name: 'right of the grid', x: 50 + 2 * (10.1 + 7 * 11.4) + 0.01, column: null },
  { name: 'left of the drawing', x: 10, column: null },
])('$name → $column', ({ x, column }) => {
  expect(columnAt(rect, x)).toBe(column)
})

it('a drawing without width has no columns', () => {
  expect(columnAt({ left: 0, width: 0 }, 0)).toBeNull()
})
