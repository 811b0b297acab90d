import { describe, expect, it } from 'vitest'
import { capturePointer, cellAt, releasePointer, type PointerLike } from './pointer'

describe('cellAt', () => {
  const rect = { left: 10, top: 20, width: 80, height: 80 }
  const cases: [number, number, number, { column: number; row: number } | null][] = [
    [10, 20, 8, { column: 0, row: 0 }], // the top-left corner belongs to the grid
    [89.99, 99.99, 8, { column: 7, row: 7 }],
    [90, 50, 8, null], // the right edge does not
    [50, 100, 8, null], // nor the bottom edge
    [9.99, 50, 8, null],
    [50, 19.99, 8, null],
    [29.99, 20, 8, { column: 1, row: 0 }],
    [30, 20, 8, { column: 2, row: 0 }],
    [50, 60, 6, { column: 3, row: 3 }],
  ]
  it.each(cases)('(%d, %d) on %d×%d', (x, y, n, expected) => {
    expect(cellAt(rect, x, y, n)).toEqual(expected)
  })

  it('finds no cell on a board that is not drawn yet', () => {
    expect(cellAt({ left: 0, top: 0, width: 0, height: 0 }, 0, 0, 8)).toBeNull()
  })
})

describe('pointer capture', () => {
  function element() {
    const held = new Set<number>()
    return {
      held,
      setPointerCapture: (id: number) => void held.add(id),
      hasPointerCapture: (id: number) => held.has(id),
      releasePointerCapture: (id: number) => {
        if (!held.has(id)) throw new Error('not captured')
        held.delete(id)
      },
    }
  }

  it('holds the pointer from press to release and releases only what it holds', () => {
    const target = element()
    const event: PointerLike = { button: 0, pointerId: 3, currentTarget: target }
    capturePointer(event)
    expect(target.held.has(3)).toBe(true)
    releasePointer(event)
    expect(target.held.has(3)).toBe(false)
    expect(() => releasePointer(event)).not.toThrow()
  })
})
