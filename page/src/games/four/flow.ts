// The course of a Vier gewinnt game apart from React: the player's press, preview and release,
// the computer's turn after every change of the state, and the next game after an ended one.
// FourGame makes one per mount and tells it every state it shows.

import type { FlowHost } from '../../hooks/flowHost'
import type { FourQuestion } from './question'
import { COMPUTER, PLAYER, RUNNING, dropDisc, levelOf, newFour, type FourState } from './rules'

/** The computer's disc is shown no earlier than this after the question. */
export const THINK_MS = 300
/** An ended game stays this long before the next one begins. */
export const NEXT_GAME_MS = 1600

/** What the flow needs from the game: its state, its writes, the opponent and the drawing. */
export interface FourFlowHost extends FlowHost<FourState, FourQuestion, number> {
  /** The same search on the page's main thread. */
  searchHere(frage: FourQuestion): number | null
  setPressed(column: number | null): void
}

export class FourFlow {
  private pressed: number | null = null
  private thinking = false
  private pending = false
  /** The player has dropped a disc since the last counted action. */
  private playerMoved = false
  private nextGame: ReturnType<typeof setTimeout> | null = null
  private mounted = false

  constructor(private readonly host: FourFlowHost) {}

  mount(): void {
    this.mounted = true
  }

  unmount(): void {
    this.mounted = false
    this.cancelNextGame()
  }

  /** Input is open on the player's turn of a running game while the computer is not thinking. */
  inputOpen(): boolean {
    const state = this.host.current()
    return state !== null && state.ende === RUNNING && state.amZug === PLAYER && !this.thinking
  }

  /** A press of the primary button over `column` (null beside every column). True when taken. */
  press(column: number | null): boolean {
    if (!this.inputOpen()) return false
    this.setPressed(column)
    return true
  }

  /** The pointer moved over `column`: the preview follows it, and stays where it was beside them. */
  move(column: number | null): void {
    if (this.pressed === null || column === null || column === this.pressed) return
    this.setPressed(column)
  }

  /** Release or cancel over `column`: drops the disc when it is the previewed column. */
  release(column: number | null): void {
    const pressed = this.pressed
    this.setPressed(null)
    const state = this.host.current()
    if (pressed === null || state === null || column !== pressed) return
    // The state may have been taken over from another panel while the button was down.
    if (!this.inputOpen()) return
    const dropped = dropDisc(state, pressed)
    if (dropped === null) return
    const next: FourState = { ...dropped, stufe: levelOf(state) }
    if (next.ende === RUNNING) {
      // Stored together with the computer's answer, as one counted action.
      this.playerMoved = true
      this.host.show(next)
    } else {
      this.host.play(next)
    }
  }

  /** Called with every state the game shows. */
  stateChanged(state: FourState | null): void {
    this.cancelNextGame()
    if (state === null) return
    if (state.ende !== RUNNING) {
      this.nextGame = setTimeout(() => {
        this.nextGame = null
        if (!this.mounted) return
        // The loser begins the next game: the computer after the player won.
        const begins = state.ende === PLAYER ? COMPUTER : PLAYER
        this.host.restart(newFour(begins, levelOf(state)))
      }, NEXT_GAME_MS)
      return
    }
    this.computersTurn(state)
  }

  private computersTurn(state: FourState): void {
    if (this.pending || state.ende !== RUNNING || state.amZug !== COMPUTER) return
    this.pending = true
    this.setThinking(true)
    const counted = this.playerMoved
    this.playerMoved = false
    const frage: FourQuestion = { brett: state, stufe: levelOf(state) }
    const pause = new Promise((resolve) => setTimeout(resolve, THINK_MS))
    void Promise.all([this.host.ask(frage), pause]).then(([answer]) => {
      // An unmounted game computes nothing more on the main thread.
      const column = !this.mounted ? null : (answer ?? this.host.searchHere(frage))
      this.pending = false
      if (!this.mounted) return
      this.setThinking(false)
      const now = this.host.current()
      if (now !== state) {
        // The state was replaced meanwhile (a level chosen on the setup bar, a state taken over
        // from another panel): the answer belongs to a board that is gone. The newer state stays
        // and gets its own turn.
        if (now !== null) this.computersTurn(now)
        return
      }
      const dropped = column === null ? null : dropDisc(state, column)
      if (dropped === null) return
      const next: FourState = { ...dropped, stufe: frage.stufe }
      if (counted) this.host.play(next)
      else this.host.restart(next)
    })
  }

  private cancelNextGame(): void {
    if (this.nextGame !== null) clearTimeout(this.nextGame)
    this.nextGame = null
  }

  private setPressed(column: number | null): void {
    if (column === this.pressed) return
    this.pressed = column
    this.host.setPressed(column)
  }

  private setThinking(thinking: boolean): void {
    this.thinking = thinking
    this.host.setThinking(thinking)
  }
}
