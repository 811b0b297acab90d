// What a game's flow (the course of a game apart from React) needs from its component, in every
// game that has a computer opponent: the shown state and its writes, as useGameState gives them,
// the worker's answers, as useWorker gives them, and the thinking mark. A game adds what only it
// needs.

/** The component around a flow, for a game of state `S` whose worker answers `Q` with `A`. */
export interface FlowHost<S, Q, A> {
  /** The state shown now (useGameState's `current`). */
  current(): S | null
  /** Shows a state without telling the host. */
  show(state: S): void
  /** A counted action: shows and stores with game_apply. */
  play(state: S): void
  /** Not counted: shows and stores with game_reset. */
  restart(state: S): void
  /** Asks the worker; null when it has no answer or there is no worker. */
  ask(frage: Q): Promise<A | null>
  setThinking(thinking: boolean): void
}
