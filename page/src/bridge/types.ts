// The records that cross between the page and the host.

export type Reason = 'working' | 'lastAction' | 'free' | 'manual'

export const REASONS: readonly Reason[] = ['working', 'lastAction', 'free', 'manual']

// What the host tells a panel's page about its session and today's statistics.
export interface WindowState {
  sessionId: string
  reason: Reason | string
  openedAt: number
  turnsToday: number
  openedToday: number
  longestTurnSec: number
  shortestTurnSec: number
  keysReady: boolean
  game: string
  onboarding: boolean
  // The host's Claude Code hook-up ended without finding `claude`; false while it runs (absent
  // from older hosts).
  claudeNotFound?: boolean
}

// One game's stored state, as "trell://game" carries it and `game_load` answers it.
export interface GameEvent {
  id: string
  state: unknown
}

export type ArrowKey = 'left' | 'right' | 'down' | 'up'

export type Unsubscribe = () => void

// The envelope every event handler of the host's global object receives.
export interface HostEventEnvelope {
  event: string
  id: number
  payload: unknown
}

export type HostEventHandler = (envelope: HostEventEnvelope) => void

// The object the host injects into every panel page at document start (docs/page-bridge.md).
export interface LumatrellisHost {
  label: string
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>
  deliver(event: string, payload: unknown): void
  handlers: Map<string, Map<number, HostEventHandler>>
}

declare global {
  interface Window {
    __lumatrellis?: LumatrellisHost
  }
}
