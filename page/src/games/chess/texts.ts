// What the player is told of a chess position: the result, the summary for the host, the status
// texts, and whether the setup bar shows.
import type { Chess } from 'chess.js'
import { mineOf, repeatedOf, rulesFor, type ChessState, type Side } from './stored'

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
