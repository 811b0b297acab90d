import { describe, expect, it } from 'vitest'
import { FieldPress } from './press'

describe('FieldPress', () => {
  const cases: [string, [number, number][], number | null, number | null, number | null][] = [
    // name, moves, release cell, flagged cell, opened cell
    ['a tap opens the pressed cell', [], 20, null, 20],
    ['13 px right and 13 down still opens', [[113, 213]], 20, null, 20],
    ['14 px right flags instead', [[114, 200]], 20, 20, null],
    ['14 px up flags instead', [[100, 186]], 20, 20, null],
    ['14 px left with 2 down flags', [[86, 202]], 20, 20, null],
    ['a release on a neighbour does nothing', [[103, 200]], 21, null, null],
    ['a release off the field does nothing', [], null, null, null],
  ]
  it.each(cases)('%s', (_name, moves, under, flagged, opened) => {
    const press = new FieldPress()
    press.down(20, 100, 200)
    const flags = moves.map(([x, y]) => press.move(x, y)).filter((cell) => cell !== null)
    expect(flags).toEqual(flagged === null ? [] : [flagged])
    expect(press.up(under)).toBe(opened)
  })

  it('a press swipes once however far it goes, and its release opens nothing', () => {
    const press = new FieldPress()
    press.down(5, 0, 0)
    expect(press.move(20, 0)).toBe(5)
    expect(press.move(60, 0)).toBeNull()
    expect(press.move(0, 0)).toBeNull()
    expect(press.up(5)).toBeNull()
  })

  it('moves and releases without a press do nothing', () => {
    const press = new FieldPress()
    expect(press.move(500, 500)).toBeNull()
    expect(press.up(3)).toBeNull()
    press.down(3, 0, 0)
    expect(press.up(3)).toBe(3)
    expect(press.up(3)).toBeNull()
  })
})
