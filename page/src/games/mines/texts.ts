// How a Minen state is summed up for the host and told in the status bar.

import { remainingMines, type MinesState } from './field'

/** The mines left as the game shows them. */
export function minesLeft(state: MinesState): number {
  return typeof state.restminen === 'number' ? state.restminen : remainingMines(state.felder)
}

export function summarizeMines(state: MinesState): string {
  if (state.ende === 1) return 'geräumt'
  if (state.ende === 2) return 'auf eine Mine getreten'
  if (state.gelegt) return `noch ${minesLeft(state)} Minen`
  return 'neues Feld'
}

export interface MinesStatus {
  line: string
  right: string
}

export function statusMines(state: MinesState, lastAction: boolean): MinesStatus {
  let line: string
  if (state.ende === 1) line = 'Geräumt — gleich das nächste'
  else if (state.ende === 2) line = 'Auf eine Mine getreten — gleich das nächste'
  else if (lastAction) line = 'Dein letztes Feld'
  else if (state.gutschrift === 0) line = 'Ein Fehler war frei — der nächste nicht'
  else if (state.gelegt) line = 'Wisch setzt eine Fahne'
  else line = 'Klick öffnet, Wisch markiert'
  return { line, right: `${minesLeft(state)} Minen` }
}
