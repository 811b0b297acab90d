// How a stored Ausfahrt state is judged when it comes back from the host, and how the game reads
// one that lacks a part. The page itself always writes whole states.

import { HISTORY_LIMIT, SIDE, cellsOf, isSolved, type Bar, type ExitState } from './model'

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

/** A usable state: present, with a list of bars and a number for the minimum. */
export function acceptsExit(state: unknown): state is ExitState {
  return isRecord(state) && Array.isArray(state.balken) && typeof state.minimum === 'number'
}

const isIndex = (value: unknown) => Number.isInteger(value) && (value as number) >= 0 && (value as number) < SIDE

function isBar(value: unknown): value is Bar {
  if (!isRecord(value)) return false
  const { reihe, spalte, laenge, waagerecht, ich, id } = value
  if (!isIndex(reihe) || !isIndex(spalte) || (laenge !== 2 && laenge !== 3)) return false
  if (typeof waagerecht !== 'boolean' || typeof ich !== 'boolean' || !Number.isInteger(id)) return false
  const end = (waagerecht ? spalte : reihe) as number
  return end + laenge <= SIDE
}

/** Bars that lie on the board without overlapping, with exactly one red bar lying in the exit row. */
function isLayout(value: unknown): value is Bar[] {
  if (!Array.isArray(value) || !value.every(isBar)) return false
  const red = value.filter((bar) => bar.ich)
  if (red.length !== 1 || !red[0]!.waagerecht || red[0]!.reihe !== 2) return false
  const cells = value.flatMap(cellsOf)
  return new Set(cells).size === cells.length && new Set(value.map((bar) => bar.id)).size === value.length
}

/**
 * The state the game plays from an accepted stored one: the same object when it is whole; with
 * the missing or broken parts filled in (no moves, solved as the bars lie, no history) when it is
 * not; null when its bars cannot be played at all, so the game starts a fresh puzzle instead.
 */
export function readState(state: ExitState): ExitState | null {
  if (!isLayout(state.balken)) return null
  const zuege = Number.isInteger(state.zuege) && state.zuege >= 0 ? state.zuege : 0
  const fertig = isSolved(state.balken)
  const history = Array.isArray(state.verlauf) ? state.verlauf : []
  const sameBars = (layout: unknown) =>
    isLayout(layout) && layout.length === state.balken.length && layout.every((bar, i) => bar.id === state.balken[i]!.id)
  const verlauf = history.every(sameBars) ? history.slice(-HISTORY_LIMIT) : []
  if (zuege === state.zuege && fertig === state.fertig && verlauf.length === history.length && history === state.verlauf) {
    return state
  }
  return { ...state, zuege, fertig, verlauf }
}
