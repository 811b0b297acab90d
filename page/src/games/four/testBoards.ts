// Boards for the tests, drawn as six rows of seven characters, top row first:
// "." empty, "x" a disc of the player (1), "o" a disc of the computer (2).

import { COMPUTER, PLAYER, RUNNING, type FourPosition } from './rules'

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
