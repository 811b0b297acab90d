import { describe, expect, it } from 'vitest'
import { keyDirection, swipeDirection } from './directions'

describe('keyDirection', () => {
  const cases: [unknown, string | null][] = [
    ['ArrowUp', 'up'],
    ['ArrowDown', 'down'],
    ['ArrowLeft', 'left'],
    ['ArrowRight', 'right'],
    ['up', 'up'],
    ['down', 'down'],
    ['left', 'left'],
    ['right', 'right'],
    ['Up', null],
    ['w', null],
    ['toString', null],
    ['', null],
    [null, null],
    [{ key: 'up' }, null],
  ]
  it.each(cases)('%j → %s', (key, expected) => {
    expect(keyDirection(key)).toBe(expected)
  })
})

describe('swipeDirection', () => {
  const cases: [number, number, string | null][] = [
    [0, 0, null],
    [23, 23, null],
    [-23, -23, null],
    [23, -23, null],
    [24, 0, 'right'],
    [-24, 0, 'left'],
    [0, 24, 'down'],
    [0, -24, 'up'],
    [24, 23, 'right'],
    [30, -30, 'up'], // a tie is vertical
    [-30, 30, 'down'],
    [5, -40, 'up'],
    [-100, 60, 'left'],
  ]
  it.each(cases)('(%d, %d) → %s', (dx, dy, expected) => {
    expect(swipeDirection(dx, dy)).toBe(expected)
  })
})
