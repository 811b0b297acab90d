// The only code of the page that talks to the host. Inside a panel every wrapper goes through the
// shell's page-side interface (the modules "core" and "window", loaded on first use); in an
// ordinary browser the wrappers answer from the browser preview and do nothing else.
import { currentPreview } from './BrowserPreview'
import { hostObject } from './host'
import type { ArrowKey, GameEvent, Unsubscribe, WindowState } from './types'

let coreModule: Promise<typeof import('./core')> | undefined
let windowModule: Promise<typeof import('./window')> | undefined

const loadCore = () => (coreModule ??= import('./core'))
const loadWindow = () => (windowModule ??= import('./window'))

export function insideShell(): boolean {
  return hostObject() !== undefined
}

async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return (await loadCore()).invoke<T>(cmd, args)
}

async function subscribe<T>(event: string, handler: (payload: T) => void): Promise<Unsubscribe> {
  const { getCurrentWindow } = await loadWindow()
  return getCurrentWindow().listen(event, (envelope) => handler(envelope.payload as T))
}

const nothing = () => {}

export function loadWindowState(): Promise<WindowState | null> {
  if (!insideShell()) return Promise.resolve(currentPreview().windowState)
  return invoke<WindowState | null>('window_state').then((answer) => answer ?? null)
}

export function onWindowState(handler: (state: WindowState) => void): Promise<Unsubscribe> {
  if (!insideShell()) return Promise.resolve(nothing)
  return subscribe('trell://state', handler)
}

export async function dismissPanel(): Promise<void> {
  if (insideShell()) await invoke('dismiss')
}

export async function dragBy(dx: number, dy: number): Promise<void> {
  if (insideShell()) await invoke('drag_by', { dx, dy })
}

export function onArrowKey(handler: (key: ArrowKey) => void): Promise<Unsubscribe> {
  if (!insideShell()) return Promise.resolve(nothing)
  return subscribe('trell://key', handler)
}

export function loadGame(): Promise<GameEvent | null> {
  if (!insideShell()) return Promise.resolve(currentPreview().game)
  return invoke<GameEvent | null | undefined>('game_load').then((answer) => answer ?? null)
}

export async function finishOnboarding(always: boolean): Promise<void> {
  if (insideShell()) await invoke('onboarding_done', { always })
}

export function loadAllGames(): Promise<Record<string, unknown>> {
  if (!insideShell()) return Promise.resolve(currentPreview().all)
  return invoke<Record<string, unknown> | null>('game_load_all').then((answer) => answer ?? {})
}

export async function applyGame(id: string, state: unknown): Promise<void> {
  if (insideShell()) await invoke('game_apply', { id, state })
}

export async function resetGame(id: string, state: unknown): Promise<void> {
  if (insideShell()) await invoke('game_reset', { id, state })
}

export async function switchGame(id: string): Promise<void> {
  if (insideShell()) await invoke('game_switch', { id })
}

export function onGameState(handler: (event: GameEvent) => void): Promise<Unsubscribe> {
  if (!insideShell()) return Promise.resolve(nothing)
  return subscribe('trell://game', handler)
}

export function previewPickerOpen(): boolean {
  return !insideShell() && currentPreview().pickerOpen
}

// Once the page's first listeners are in, the host may deliver the events it held for it.
export async function announceReady(): Promise<void> {
  if (insideShell()) await (await loadWindow()).signalReady()
}

let drawnSent = false

// The page has rendered what its panel is for (the game, or the card or picker over it): the
// host shows the panel once that is on screen. A callback of the second animation frame runs
// after the first frame with the render has been drawn. Told once per page.
export function announceDrawn(): void {
  if (!insideShell() || drawnSent) return
  drawnSent = true
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      invoke('plugin:window|drawn').catch((error: unknown) =>
        console.warn('lumatrellis: Meldung ans Fenster fehlgeschlagen', error),
      )
    }),
  )
}
