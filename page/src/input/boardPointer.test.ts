import { describe, expect, it } from 'vitest'
import type { PointerEvent } from 'react'
import { boardPointer, type BoardInput, type BoardPoint } from './boardPointer'

const RECT = { left: 10, top: 20, width: 80, height: 80 }

/** A board drawing that records which pointers it holds, and a log of what the input was told. */
function board(takes: boolean) {
  const held = new Set<number>()
  const element = {
    getBoundingClientRect: () => RECT,
    setPointerCapture: (id: number) => void held.add(id),
    hasPointerCapture: (id: number) => held.has(id),
    releasePointerCapture: (id: number) => {
      if (!held.has(id)) throw new Error('not captured')
      held.delete(id)
    },
  }
  const told: [string, BoardPoint][] = []
  const input: BoardInput = {
    press: (at) => {
      told.push(['press', at])
      return takes
    },
    move: (at) => void told.push(['move', at]),
    release: (at) => void told.push(['release', at]),
  }
  // `button` is -1 for a move that changes no button; `buttons` the buttons held afterwards.
  const event = (button: number, x = 30, y = 40, buttons = 0) =>
    ({ button, buttons, pointerId: 7, clientX: x, clientY: y, currentTarget: element }) as unknown as PointerEvent<Element>
  return { held, told, input, event }
}

describe('boardPointer', () => {
  const wiring: [string, boolean, boolean, string[], boolean][] = [
    // name, still, with input, handlers, pointer-events: none
    ['a still board with input takes none of it', true, true, [], true],
    ['a still picture without input', true, false, [], true],
    ['a live board without input is plain', false, false, [], false],
    [
      'a live board with input',
      false,
      true,
      ['onPointerDown', 'onPointerMove', 'onPointerUp', 'onPointerCancel'],
      false,
    ],
  ]
  it.each(wiring)('%s', (_name, still, withInput, handlers, noHits) => {
    const props = boardPointer(still, withInput ? board(true).input : undefined)
    expect(Object.keys(props).filter((key) => key.startsWith('on'))).toEqual(handlers)
    expect(props.style?.pointerEvents === 'none').toBe(noHits)
  })

  const presses: [string, number, boolean, boolean, boolean][] = [
    // name, button, the game takes it, told, held
    ['a taken primary press holds the pointer', 0, true, true, true],
    ['a refused primary press leaves it', 0, false, true, false],
    ['the middle button is not a press', 1, true, false, false],
    ['the secondary button is not a press', 2, true, false, false],
  ]
  it.each(presses)('%s', (_name, button, takes, told, held) => {
    const b = board(takes)
    boardPointer(false, b.input).onPointerDown!(b.event(button))
    expect(b.told.length > 0).toBe(told)
    expect(b.held.has(7)).toBe(held)
  })

  it('tells the position on screen with the board rectangle', () => {
    const b = board(true)
    boardPointer(false, b.input).onPointerDown!(b.event(0, 55, 66))
    expect(b.told).toEqual([['press', { x: 55, y: 66, rect: RECT }]])
  })

  it.each(['onPointerUp', 'onPointerCancel'] as const)('%s lets go of a held pointer and ends the press', (end) => {
    const b = board(true)
    const props = boardPointer(false, b.input)
    props.onPointerDown!(b.event(0))
    props.onPointerMove!(b.event(-1, 50, 40, 1))
    props[end]!(b.event(0, 60, 40))
    expect(b.held.has(7)).toBe(false)
    expect(b.told.map(([what]) => what)).toEqual(['press', 'move', 'release'])
  })

  it('passes moves and releases on without a press (the game decides what they mean)', () => {
    const b = board(true)
    const props = boardPointer(false, b.input)
    props.onPointerMove!(b.event(-1))
    expect(() => props.onPointerUp!(b.event(0))).not.toThrow()
    expect(b.told.map(([what]) => what)).toEqual(['move', 'release'])
  })

  // While another button is held, the primary button's press and release come as moves.
  const chords: [string, [number, number][], string[], boolean][] = [
    // name, moves (button, buttons), told, held at the end
    ['a primary press while the secondary is held', [[0, 3]], ['press'], true],
    ['…and its release', [[0, 3], [-1, 3], [0, 2]], ['press', 'move', 'release'], false],
    ['a press of the middle button while the primary is held is a move', [[1, 5]], ['move'], false],
    ['a plain move', [[-1, 2]], ['move'], false],
  ]
  it.each(chords)('%s', (_name, moves, told, held) => {
    const b = board(true)
    const props = boardPointer(false, b.input)
    for (const [button, buttons] of moves) props.onPointerMove!(b.event(button, 30, 40, buttons))
    expect(b.told.map(([what]) => what)).toEqual(told)
    expect(b.held.has(7)).toBe(held)
  })
})
