// How a stored Minen state is judged when it comes back from the host.

import { CELLS, type MinesState } from './field'

/** A usable state: present, with a list of exactly 64 cells. Nothing else is checked. */
export function acceptsMines(state: unknown): state is MinesState {
  return (
    typeof state === 'object' &&
    state !== null &&
    Array.isArray((state as { felder?: unknown }).felder) &&
    (state as { felder: unknown[] }).felder.length === CELLS
  )
}
