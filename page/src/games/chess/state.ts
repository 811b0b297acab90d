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

/** The result for the player, or null while the game runs. */
export function resultText(rules: Chess, mine: Side): string | null {
  if (rules.isCheckmate()) return rules.turn() === mine ? 'Schachmatt — verloren' : 'Schachmatt!'
  if (rules.isStalemate()) return 'Patt'
  if (rules.isInsufficientMaterial()) return 'Remis — zu wenig Material'
  if (rules.isThreefoldRepetition()) return 'Remis — dreimal dieselbe Stellung'
  if (rules.isDraw()) return 'Remis'
  return null
}

export function summarizeChess(state: ChessState): string {
  const { rules, refused } = rulesFor(state.fen)
  if (refused) return 'neue Partie'
  const result = resultText(rules, mineOf(state))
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
