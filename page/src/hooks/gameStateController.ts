// The loading, storing and adoption rules of one mounted game's state, apart from React so they
// can be driven and checked directly. useGameState wraps one controller per mount.
import type { GameEvent, Unsubscribe } from '../bridge/types'

export interface GameStateOptions<S> {
  id: string
  fresh: () => S
  accepts: (state: unknown) => boolean
  summarize: (state: S) => string
  atRest?: (state: S) => S
  adopt?: (state: S) => void
}

// The part of the host bridge a game's state needs (HostBridge in the page, a stand-in in tests).
export interface GameStateBridge {
  loadGame(): Promise<GameEvent | null>
  onGameState(handler: (event: GameEvent) => void): Promise<Unsubscribe>
  applyGame(id: string, state: unknown): Promise<void>
  resetGame(id: string, state: unknown): Promise<void>
}

// The state as the host stores it: the game's object with its summary (replacing any old one).
export function withSummary<S>(state: S, summarize: (state: S) => string): unknown {
  return { ...(state as object), summary: summarize(state) }
}

// A stored state needs its summary written back when it has no text under "summary".
export function needsSummaryRepair(state: unknown): boolean {
  const summary = (state as { summary?: unknown } | null)?.summary
  return typeof summary !== 'string'
}

export type LoadDecision<S> = { kind: 'show'; state: S; repair: boolean } | { kind: 'fresh' }

// What to do with the answer of game_load at mount.
export function decideLoad<S>(answer: GameEvent | null, options: GameStateOptions<S>): LoadDecision<S> {
  if (answer === null || answer.id !== options.id || !options.accepts(answer.state)) {
    return { kind: 'fresh' }
  }
  const stored = answer.state as S
  const state = options.atRest ? options.atRest(stored) : stored
  return { kind: 'show', state, repair: needsSummaryRepair(stored) }
}

// Whether a "trell://game" event is taken over by this game.
export function adoptable<S>(
  event: GameEvent,
  options: GameStateOptions<S>,
): event is { id: string; state: S } {
  return event.id === options.id && options.accepts(event.state)
}

const warnFailure = (what: string) => (error: unknown) =>
  console.warn(`lumatrellis: ${what} fehlgeschlagen`, error)

export class GameStateController<S> {
  current: S | null = null
  // Each mount gets its own number, so answers meant for an earlier mount change nothing.
  private mountNumber = 0
  private mounted = false
  private unsubscribe: Unsubscribe | null = null

  constructor(
    private options: GameStateOptions<S>,
    private readonly bridge: GameStateBridge,
    private readonly render: (state: S) => void,
  ) {}

  // The latest options (games pass new function objects on every render).
  setOptions(options: GameStateOptions<S>): void {
    this.options = options
  }

  mount(): void {
    const mine = ++this.mountNumber
    const live = () => this.mounted && this.mountNumber === mine
    this.mounted = true
    this.bridge.loadGame().then((answer) => {
      if (!live()) return
      const decision = decideLoad(answer, this.options)
      if (decision.kind === 'fresh') {
        this.restart()
        return
      }
      this.options.adopt?.(decision.state)
      this.show(decision.state)
      if (decision.repair) this.store('reset', decision.state)
    }, warnFailure('Laden'))
    this.bridge
      .onGameState((event) => {
        if (!live() || !adoptable(event, this.options)) return
        this.options.adopt?.(event.state)
        this.show(event.state)
      })
      .then((unsubscribe) => {
        if (live()) this.unsubscribe = unsubscribe
        else unsubscribe()
      }, warnFailure('Abonnieren'))
  }

  unmount(): void {
    this.mounted = false
    this.unsubscribe?.()
    this.unsubscribe = null
  }

  show = (state: S): void => {
    this.current = state
    this.render(state)
  }

  play = (state: S): void => {
    this.show(state)
    this.store('apply', state)
  }

  restart = (state?: S): void => {
    const next = state === undefined ? this.options.fresh() : state
    this.options.adopt?.(next)
    this.show(next)
    this.store('reset', next)
  }

  // Writes are not awaited; a failed one is seen only in the console.
  private store(kind: 'apply' | 'reset', state: S): void {
    const stored = withSummary(state, this.options.summarize)
    const write =
      kind === 'apply'
        ? this.bridge.applyGame(this.options.id, stored)
        : this.bridge.resetGame(this.options.id, stored)
    write.catch(warnFailure('Speichern'))
  }
}
