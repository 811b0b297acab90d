// The German texts of Ausfahrt: the summary the host shows and the status bar.

import type { ExitState } from './model'

export function summarizeExit(state: ExitState): string {
  return state.fertig ? `geschafft in ${state.zuege} Zügen` : `Zug ${state.zuege} · mindestens ${state.minimum}`
}

export function statusExit(state: ExitState, lastAction: boolean): { line: string; right: string } {
  let line: string
  if (state.fertig) line = `Geschafft in ${state.zuege} Zügen — gleich das nächste`
  else if (lastAction) line = 'Deine letzte Verschiebung'
  else if (state.zuege === 0) line = 'Den roten Balken nach rechts hinaus'
  else line = `Zug ${state.zuege}`
  return { line, right: `mind. ${state.minimum}` }
}
