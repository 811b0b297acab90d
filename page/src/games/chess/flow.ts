// The course of a chess game apart from React: the rules of the shown position, the player's
// move, and the computer's turn after every change of the state. ChessGame makes one per mount,
// hands it every state it adopts and tells it every state it shows.

import type { Chess } from 'chess.js'
import type { FlowHost } from '../../hooks/flowHost'
import type { ChessAnswer, ChessQuestion } from './opponent/question'
import type { Level } from './opponent/values'
import { freshChess, lastOf, levelOf, mineOf, rulesFor, stateAfterMove, type ChessState } from './stored'
import { resultOf } from './texts'

/** The opponent's move is applied no earlier than this long after the question. */
export const OPPONENT_PACE_MS = 350

/** What the flow needs from the game: its state, its writes, the opponent and the drawing. */
export interface ChessFlowHost extends FlowHost<ChessState, ChessQuestion, ChessAnswer> {
  /** The same search on the page's main thread, on the game's own rules object. */
  searchHere(rules: Chess, level: Level): ChessAnswer | null
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

export class ChessFlow {
  /**
   * The rules of the shown position: rebuilt from the position of every adopted state, carried
   * forward move by move while the game is played here.
   */
  rules: Chess = rulesFor(freshChess().fen).rules
  private pending = false
  /** The player has moved since the last counted action. */
  private playerMoved = false
  private mounted = false

  constructor(private readonly host: ChessFlowHost) {}

  mount(): void {
    this.mounted = true
  }

  unmount(): void {
    this.mounted = false
  }

  /** A state taken over from outside, or a restart: the rules start afresh from its position. */
  adopt(state: ChessState): void {
    this.rules = rulesFor(state.fen).rules
  }

  /** The player's move from one square to another; true when it was made. */
  move(from: string, to: string): boolean {
    const now = this.host.current()
    const rules = this.rules
    if (now === null || this.pending || resultOf(rules, now) !== null || rules.turn() !== mineOf(now)) return false
    let made
    try {
      // A pawn always promotes to a queen.
      made = rules.move({ from, to, promotion: 'q' })
    } catch {
      return false
    }
    const next = stateAfterMove(rules, { from: made.from, to: made.to }, mineOf(now), levelOf(now))
    if (rules.isGameOver()) this.host.play(next)
    else {
      // Stored together with the computer's answer, as one counted action.
      this.playerMoved = true
      this.host.show(next)
    }
    return true
  }

  /** Called after every change of the shown state: the computer's turn when it is due. */
  stateChanged(): void {
    void this.computersTurn()
  }

  private async computersTurn(): Promise<void> {
    const asked = this.host.current()
    const rules = this.rules
    if (asked === null || this.pending || resultOf(rules, asked) !== null || rules.turn() === mineOf(asked)) return
    this.pending = true
    this.host.setThinking(true)
    const counted = this.playerMoved
    this.playerMoved = false
    const level = levelOf(asked)
    const [answer] = await Promise.all([this.host.ask({ fen: rules.fen(), level }), sleep(OPPONENT_PACE_MS)])
    let made = null
    // An unmounted game computes nothing more on the main thread.
    if (this.mounted) {
      try {
        const choice = answer ?? this.host.searchHere(rules, level)
        made = choice ? rules.move(choice) : null
      } catch {
        made = null
      }
    }
    this.pending = false
    if (!this.mounted) return
    this.host.setThinking(false)
    // A new game or a state from another panel arrived meanwhile: this answer belongs to a
    // position that is no longer shown, so it is dropped and the shown one is considered.
    if (this.host.current() !== asked || this.rules !== rules) {
      void this.computersTurn()
      return
    }
    const next = stateAfterMove(rules, made ? { from: made.from, to: made.to } : lastOf(asked), mineOf(asked), level)
    if (counted) this.host.play(next)
    else this.host.restart(next)
  }
}
