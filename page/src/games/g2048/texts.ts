// The German texts of 2048: the summary the host shows, the status bar, the end screen.

import type { State2048 } from './rules'

export function summarize2048(state: State2048): string {
  return state.over ? `vorbei bei ${state.score} Punkten` : `${state.score} Punkte`
}

export interface Status2048 {
  line: string
  right: string
}

export function status2048(state: State2048, keysReady: boolean, lastAction: boolean): Status2048 {
  let line: string
  if (state.over) line = 'Vorbei — Klick für ein neues'
  else if (lastAction) line = `${state.score} Punkte · letzter Wisch`
  else if (keysReady) line = `${state.score} Punkte`
  else line = `${state.score} Punkte · nur wischen`
  return { line, right: `Bestwert ${state.best}` }
}

export const OVER_TITLE = 'Vorbei'

export function overHint(state: State2048): string {
  return `${state.score} Punkte · Klick für neu`
}
