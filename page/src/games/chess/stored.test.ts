import { describe, expect, it } from 'vitest'
import { acceptsChess, levelOf, mineOf } from './stored'

describe('stored states', () => {
  it.each([
    [{ fen: 'x' }, true],
    [{ fen: '' }, true],
    [{ fen: 1 }, false],
    [{}, false],
    [null, false],
    ['fen', false],
    [[{ fen: 'x' }], false],
  ])('%j accepted: %s', (state, accepted) => {
    expect(acceptsChess(state)).toBe(accepted)
  })

  it.each([
    [{ mine: 'b', level: 'schwer' }, 'b', 'schwer'],
    [{ mine: 'w', level: 'leicht' }, 'w', 'leicht'],
    [{ mine: 'B', level: 'Schwer' }, 'w', 'mittel'],
    [{}, 'w', 'mittel'],
  ])('%j reads as %s, %s', (state, mine, level) => {
    expect(mineOf(state)).toBe(mine)
    expect(levelOf(state)).toBe(level)
  })
})
