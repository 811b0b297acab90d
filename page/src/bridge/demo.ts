import type { WindowState } from './types'

// The page's built-in window state: the labels use it until the host answers, and the browser
// preview starts from it. Its opening time lies 42 s before the page script was loaded.
export const DEMO_WINDOW_STATE: Readonly<WindowState> = Object.freeze({
  sessionId: '',
  reason: 'working',
  openedAt: Date.now() - 42_000,
  turnsToday: 7,
  openedToday: 14,
  longestTurnSec: 380,
  shortestTurnSec: 4,
  keysReady: true,
  game: '2048',
  onboarding: false,
})
