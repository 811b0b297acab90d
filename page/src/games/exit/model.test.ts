import { describe, expect, it } from 'vitest'
import { HISTORY_LIMIT, isSolved, moveBar, moveRange, undoMove, type ExitState } from './model'
import { FALLBACK, FALLBACK_SOLUTION, across, deepFreeze, playing, red, upright } from './testing/fixtures'

const bar = (state: ExitState, id: number) => state.balken.find((b) => b.id === id)!

describe('isSolved', () => {
  const cases = [
    { name: 'red bar at the right wall', bars: [red(4)], expected: true },
    { name: 'red bar one cell short', bars: [red(3)], expected: false },
    { name: 'a long red bar at the wall', bars: [across(2, 3, 3, true)], expected: true },
    { name: 'another bar at the wall, red one not', bars: [red(0), across(0, 4)], expected: false },
    { name: 'no red bar', bars: [across(2, 4)], expected: false },
    { name: 'no bars', bars: [], expected: false },
  ]
  it.each(cases)('$name', ({ bars, expected }) => {
    expect(isSolved(playing(bars).balken)).toBe(expected)
  })
})

describe('moveRange', () => {
  const state = deepFreeze(playing(FALLBACK))
  // Every bar of the fixed puzzle (see its picture in the fixtures).
  const cases: [number, number, number][] = [
    [1, 0, 0], // red: the wall behind it, bar 4 in front
    [2, -1, 0], // up to the top edge; bar 7 below
    [3, 0, 0],
    [4, -2, 0], // two free cells above
    [5, 0, 0],
    [6, -1, 1], // bar 8 on its left, one free cell on its right
    [7, 0, 0], // bar 4 on its left, the wall on its right
    [8, 0, 0], // the red bar above, the bottom edge below
    [9, -1, 1],
  ]
  it.each(cases)('bar %d slides from %d to %d', (id, min, max) => {
    expect(moveRange(state, id)).toEqual({ min, max })
  })

  it('is (0, 0) for an unknown bar and for every bar of a solved state', () => {
    expect(moveRange(state, 99)).toEqual({ min: 0, max: 0 })
    const solved = playing(FALLBACK, { fertig: true })
    for (const { id } of solved.balken) expect(moveRange(solved, id)).toEqual({ min: 0, max: 0 })
  })
})

describe('moveBar', () => {
  const state = deepFreeze(playing(FALLBACK, { minimum: 10 }))

  const refused: [string, ExitState, number, number][] = [
    ['by 0 cells', state, 6, 0],
    ['beyond its range forwards', state, 6, 2],
    ['beyond its range backwards', state, 6, -2],
    ['a blocked bar', state, 1, 1],
    ['by part of a cell', state, 6, 0.5],
    ['an unknown bar', state, 99, 1],
    ['in a solved state', playing(FALLBACK, { fertig: true }), 6, 1],
  ]
  it.each(refused)('refuses a move %s', (_, from, id, d) => {
    expect(moveBar(from, id, d)).toBeNull()
  })

  it('slides one bar, keeps the order and the others, and remembers the layout before', () => {
    const next = moveBar(state, 4, -2)!
    expect(bar(next, 4)).toEqual({ ...bar(state, 4), reihe: 0 })
    expect(next.balken.map((b) => b.id)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9])
    expect(next.balken.filter((b) => b.id !== 4)).toEqual(state.balken.filter((b) => b.id !== 4))
    expect(next.verlauf).toEqual([state.balken])
    expect(next).toMatchObject({ zuege: 1, fertig: false, minimum: 10 })
  })

  it('marks the state solved when the red bar reaches the exit, and then takes no move', () => {
    let now: ExitState = state
    for (const [id, d] of FALLBACK_SOLUTION) {
      expect(now.fertig).toBe(false)
      now = moveBar(now, id, d)!
      expect(now).not.toBeNull()
    }
    expect(now).toMatchObject({ fertig: true, zuege: 10 })
    expect(bar(now, 1).spalte).toBe(4)
    expect(moveBar(now, 6, 1)).toBeNull()
  })
})

describe('history', () => {
  // Bar 2 of this board swings between two places, so any number of moves can be made.
  const start = deepFreeze(playing([red(0), upright(0, 5)]))
  const swing = (n: number) => {
    let state: ExitState = start
    const layouts = [start.balken]
    for (let k = 0; k < n; k++) {
      state = moveBar(state, 2, k % 2 === 0 ? 1 : -1)!
      layouts.push(state.balken)
    }
    return { state, layouts }
  }

  it('keeps the last 200 layouts after 201 moves, and 200 undos take back to the oldest kept', () => {
    const { state, layouts } = swing(HISTORY_LIMIT + 1)
    expect(state.zuege).toBe(201)
    expect(state.verlauf).toHaveLength(200)
    // The layout before the first move was dropped; the one before the second is the oldest.
    expect(state.verlauf[0]).toBe(layouts[1])
    expect(state.verlauf.at(-1)).toBe(layouts[200])

    let back: ExitState = state
    for (let k = 0; k < 200; k++) back = undoMove(back)!
    expect(back.verlauf).toEqual([])
    expect(back.zuege).toBe(1)
    expect(back.balken).toBe(layouts[1])
    expect(undoMove(back)).toBeNull()
  })

  it('an undo after two moves shows the layout before the second with one move counted', () => {
    const { state, layouts } = swing(2)
    const back = undoMove(deepFreeze(state))!
    expect(back.balken).toBe(layouts[1])
    expect(back).toMatchObject({ zuege: 1, fertig: false, minimum: start.minimum })
    expect(back.verlauf).toEqual([layouts[0]])
  })

  it('an undo of the solving move leaves the solved state', () => {
    const solved = moveBar(playing([red(3)]), 1, 1)!
    expect(solved.fertig).toBe(true)
    expect(undoMove(solved)).toMatchObject({ fertig: false, zuege: 0 })
  })

  it('never counts below zero moves', () => {
    const odd = playing([red(0)], { zuege: 0, verlauf: [playing([red(1)]).balken] })
    expect(undoMove(odd)!.zuege).toBe(0)
  })
})
