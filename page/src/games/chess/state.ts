// The chess game's stored state, how a stored state is read, and the German texts derived from a
// position: result, summary, status line.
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
 * The result for the player, or null while the game runs. `repeated` is a draw by repetition seen
 * before `rules` were rebuilt from the position, which the rules themselves no longer know.
 */
export function resultText(rules: Chess, mine: Side, repeated = false): string | null {
  if (rules.isCheckmate()) return rules.turn() === mine ? 'Schachmatt — verloren' : 'Schachmatt!'
  if (rules.isStalemate()) return 'Patt'
  if (rules.isInsufficientMaterial()) return 'Remis — zu wenig Material'
  if (repeated || rules.isThreefoldRepetition()) return 'Remis — dreimal dieselbe Stellung'
  if (rules.isDraw()) return 'Remis'
  return null
}

/** The result a state shows for `rules`, the game's rules for the state's position. */
export function resultOf(rules: Chess, state: { mine?: unknown; repeated?: unknown }): string | null {
  return resultText(rules, mineOf(state), repeatedOf(state))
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

export function summarizeChess(state: ChessState): string {
  const { rules, refused } = rulesFor(state.fen)
  if (refused) return 'neue Partie'
  const result = resultOf(rules, state)
  return result !== null ? result.toLowerCase() : `${rules.moveNumber()}. Zug`
}

export interface ChessStatusInput {
  result: string | null
  thinking: boolean
  lastAction: boolean
  inCheck: boolean
  moveNumber: number
  workerReady: boolean
}

export function chessStatus(input: ChessStatusInput): { line: string; right: string } {
  let line: string
  if (input.result !== null) line = `${input.result} — Klick für ein neues`
  else if (input.thinking) line = 'Der Gegner denkt'
  else if (input.lastAction) line = 'Dein letzter Zug'
  else if (input.inCheck) line = 'Schach — du bist dran'
  else line = 'Du bist am Zug'
  return { line, right: input.workerReady ? `${input.moveNumber}. Zug` : 'ohne Worker' }
}

/** The setup bar shows until the player's first move. */
export function showsSetup(rules: Chess, mine: Side): boolean {
  return !rules.isGameOver() && rules.moveNumber() === 1 && (mine === 'b' || rules.turn() === 'w')
}

/** The square of a display cell, with `bottom` the colour drawn at the bottom. */
export function squareOfCell(bottom: Side, row: number, column: number): string {
  return bottom === 'w' ? 'abcdefgh'[column]! + String(8 - row) : 'abcdefgh'[7 - column]! + String(row + 1)
}

/** The display cell of a square. */
export function cellOfSquare(bottom: Side, square: string): { row: number; column: number } {
  const file = square.charCodeAt(0) - 97
  const rank = Number(square[1])
  return bottom === 'w' ? { row: 8 - rank, column: file } : { row: rank - 1, column: 7 - file }
}
