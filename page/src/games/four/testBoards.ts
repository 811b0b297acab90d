// Boards for the tests, drawn as six rows of seven characters, top row first:
// "." empty, "x" a disc of the player (1), "o" a disc of the computer (2).

import { seeded } from '../../testing/seeded'
import { COMPUTER, PLAYER, RUNNING, dropDisc, landingCell, newFour, type FourPosition } from './rules'

export function felderOf(...rows: string[]): number[] {
  if (rows.length !== 6 || rows.some((row) => row.length !== 7)) {
    throw new Error(`a board is 6 rows of 7 cells: ${JSON.stringify(rows)}`)
  }
  return rows.flatMap((row) => [...row].map((cell) => ({ '.': 0, x: PLAYER, o: COMPUTER })[cell] as number))
}

/** A running position with the computer to move, unless told otherwise. */
export function positionOf(rows: string[], amZug: number = COMPUTER): FourPosition {
  return { felder: felderOf(...rows), amZug, ende: RUNNING }
}

/** A random source that answers the given numbers in turn and fails when they run out. */
export function scripted(...numbers: number[]): (() => number) & { used: () => number } {
  let next = 0
  const random = () => {
    if (next >= numbers.length) throw new Error(`random number ${next + 1} was not expected`)
    return numbers[next++]!
  }
  return Object.assign(random, { used: () => next })
}

/** A position after `discs` random drops, stopped before a win so the board stays legal. */
export function randomPosition(seed: number, discs: number): FourPosition {
  const next = seeded(seed)
  let state: FourPosition = newFour(1, 'mittel')
  for (let n = 0; n < discs; n++) {
    const open = [0, 1, 2, 3, 4, 5, 6].filter((c) => landingCell(state.felder, c) !== null)
    const after = dropDisc(state, open[Math.floor(next() * open.length)]!)
    if (after === null || after.ende !== 0) break
    state = after
  }
  return state
}
