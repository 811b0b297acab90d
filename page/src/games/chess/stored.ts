// The chess game's stored state, how a stored state is read, and the state kept after a move.
import { Chess } from 'chess.js'
import type { Level } from './opponent/values'

export type Side = 'w' | 'b'

export interface ChessState {
  fen: string
  last?: { from: string; to: string }
  mine: Side
  level: Level
  /** The position stands for the third time: a draw that `fen` alone, without the moves before it, cannot show. */
  repeated?: true
  summary?: string
}

export const START_FEN = new Chess().fen()
export const LEVELS: readonly Level[] = ['leicht', 'mittel', 'schwer']

export function freshChess(mine: Side = 'w', level: Level = 'mittel'): ChessState {
  return { fen: START_FEN, mine, level }
}

/** A stored state is usable when it is an object with a text under `fen`; nothing else is checked. */
export function acceptsChess(state: unknown): state is ChessState {
  return typeof state === 'object' && state !== null && !Array.isArray(state) && typeof (state as { fen?: unknown }).fen === 'string'
}

/** The player's colour of a stored state: "b" only when it says so. */
export function mineOf(state: { mine?: unknown }): Side {
  return state.mine === 'b' ? 'b' : 'w'
}

export function levelOf(state: { level?: unknown }): Level {
  return LEVELS.includes(state.level as Level) ? (state.level as Level) : 'mittel'
}

/** The rules for a position; a position the rules refuse counts as the starting position. */
export function rulesFor(fen: string): { rules: Chess; refused: boolean } {
  try {
    return { rules: new Chess(fen), refused: false }
  } catch {
    return { rules: new Chess(), refused: true }
  }
}

/** A valid `last` of a stored state, or none. */
export function lastOf(state: { last?: unknown }): { from: string; to: string } | undefined {
  const last = state.last as { from?: unknown; to?: unknown } | undefined
  return last && typeof last.from === 'string' && typeof last.to === 'string' ? { from: last.from, to: last.to } : undefined
}

/** Whether a stored state records a draw by repetition; states written without the mark read as false. */
export function repeatedOf(state: { repeated?: unknown }): boolean {
  return state.repeated === true
}

/**
 * The state to keep after a move made on `rules`: its position, and the mark of a draw by
 * repetition, so that the summary and every panel that loads the state show the same result.
 */
export function stateAfterMove(
  rules: Chess,
  last: { from: string; to: string } | undefined,
  mine: Side,
  level: Level,
): ChessState {
  const next: ChessState = { fen: rules.fen(), last, mine, level }
  if (last === undefined) delete next.last
  if (rules.isThreefoldRepetition()) next.repeated = true
  return next
}
