// What the host bridge answers when the page runs in an ordinary browser: a window state and
// stored game states taken from the URL, so a game can be tried and shown without the host.
//
// Parameters: reason, game, keys ("0": no arrow keys), onboarding ("1": welcome screen),
// picker ("1": picker open at start), state and all (JSON, UTF-8, standard Base64).
import { DEMO_WINDOW_STATE } from './demo'
import { REASONS, type GameEvent, type WindowState } from './types'

// Base64 → UTF-8 → JSON; null for anything that does not decode.
export function decodeParam(text: string | null): unknown {
  if (text === null) return null
  try {
    // An unescaped "+" in a query string arrives as a space; Base64 itself never holds one.
    const binary = atob(text.replace(/ /g, '+'))
    const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0))
    const json = new TextDecoder('utf-8', { fatal: true }).decode(bytes)
    return JSON.parse(json) as unknown
  } catch {
    return null
  }
}

// The inverse of decodeParam, for links and tests.
export function encodeParam(value: unknown): string {
  const bytes = new TextEncoder().encode(JSON.stringify(value))
  return btoa(String.fromCharCode(...bytes))
}

export interface Preview {
  windowState: WindowState
  game: GameEvent | null
  all: Record<string, unknown>
  pickerOpen: boolean
}

export function readPreview(search: string): Preview {
  const params = new URLSearchParams(search)
  const reason = params.get('reason')
  const windowState: WindowState = {
    ...DEMO_WINDOW_STATE,
    reason: reason !== null && (REASONS as readonly string[]).includes(reason) ? reason : 'working',
    game: params.get('game') ?? '2048',
    keysReady: params.get('keys') !== '0',
    onboarding: params.get('onboarding') === '1',
  }
  const state = decodeParam(params.get('state'))
  const all = decodeParam(params.get('all'))
  return {
    windowState,
    game: state === null ? null : { id: params.get('game') ?? '', state },
    all: isPlainObject(all) ? all : {},
    pickerOpen: params.get('picker') === '1',
  }
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

let cached: Preview | null = null

// The preview of the page's own URL, read once.
export function currentPreview(): Preview {
  cached ??= readPreview(typeof location === 'undefined' ? '' : location.search)
  return cached
}
