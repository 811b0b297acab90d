// How a Vier gewinnt state is summed up for the host and told in the status bar.

import { COMPUTER, PLAYER, DRAWN, type FourState } from './rules'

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
