// How a stored Vier gewinnt state is judged when it comes back from the host.

import { CELLS, type FourState } from './rules'

/** A usable state: an object with a list of exactly 42 cells. Nothing else is checked. */
export function acceptsFour(state: unknown): state is FourState {
  return (
    typeof state === 'object' &&
    state !== null &&
    Array.isArray((state as { felder?: unknown }).felder) &&
    (state as { felder: unknown[] }).felder.length === CELLS
  )
}
