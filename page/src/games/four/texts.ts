// How a stored Vier gewinnt state is judged, summed up for the host and told in the status bar.

import { CELLS, COMPUTER, PLAYER, DRAWN, type FourState } from './rules'

/** A usable state: an object with a list of exactly 42 cells. Nothing else is checked. */
export function acceptsFour(state: unknown): state is FourState {
  return (
    typeof state === 'object' &&
    state !== null &&
    Array.isArray((state as { felder?: unknown }).felder) &&
    (state as { felder: unknown[] }).felder.length === CELLS
  )
}

export function summarizeFour(state: FourState): string {
  if (state.ende === PLAYER) return 'gewonnen'
  if (state.ende === COMPUTER) return 'verloren'
  if (state.ende === DRAWN) return 'unentschieden'
  return state.amZug === PLAYER ? 'du bist dran' : 'der Rechner denkt'
}

export interface FourStatus {
  line: string
  right: string
}

/** The status pair: what is going on, and the level (or that the search runs without a worker). */
export function statusFour(
  state: FourState,
  level: string,
  thinking: boolean,
  lastAction: boolean,
  workerReady: boolean,
): FourStatus {
  let line: string
  if (state.ende === PLAYER) line = 'Gewonnen — gleich das nächste'
  else if (state.ende === COMPUTER) line = 'Verloren — gleich das nächste'
  else if (state.ende === DRAWN) line = 'Unentschieden — gleich das nächste'
  else if (thinking) line = 'Der Rechner denkt'
  else if (lastAction) line = 'Deine letzte Scheibe'
  else line = 'Du bist am Zug'
  return { line, right: workerReady ? level : 'ohne Worker' }
}
