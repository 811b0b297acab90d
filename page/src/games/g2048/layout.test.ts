import { describe, expect, it } from 'vitest'
import { boardLayout2048, tileColourKey, tileFontSize } from './layout'

describe('boardLayout2048', () => {
  const cases = [
    { side: 352, gap: 8, cell: 78, edges: [8, 94, 180, 266] },
    // 22 / 44 = 0.5: a half rounds up, but the gap never drops below 3.
    { side: 22, gap: 3, cell: 1.75, edges: [3, 7.75, 12.5, 17.25] },
    { side: 154, gap: 4, cell: 33.5, edges: [4, 41.5, 79, 116.5] }, // 3.5 rounds up to 4
    { side: 150, gap: 3, cell: 33.75, edges: [3, 39.75, 76.5, 113.25] }, // 3.41 rounds down
    { side: 248, gap: 6, cell: 54.5, edges: [6, 66.5, 127, 187.5] },
  ]
  it.each(cases)('side $side', ({ side, gap, cell, edges }) => {
    const layout = boardLayout2048(side)
    expect(layout).toEqual({ gap, cell, edges })
    // The last cell ends one gap before the far edge.
    expect(layout.edges[3]! + layout.cell + layout.gap).toBeCloseTo(side)
  })
})

describe('tile text and colour', () => {
  const cases = [
    { value: 2, size: 0.44, key: '2' },
    { value: 64, size: 0.44, key: '64' },
    { value: 128, size: 0.36, key: '128' },
    { value: 2048, size: 0.3, key: '2048' },
    { value: 8192, size: 0.3, key: '8192' },
    { value: 16384, size: 0.3, key: 'max' },
    { value: 32768, size: 0.3, key: 'max' },
    { value: 131072, size: 0.25, key: 'max' },
  ]
  it.each(cases)('$value', ({ value, size, key }) => {
    expect(tileFontSize(value, 100)).toBeCloseTo(size * 100)
    expect(tileColourKey(value)).toBe(key)
  })
})
