// The page-side window interface: loaded on first use (see HostBridge).
//
// A subscription is registered in the host object's handler table before the host is asked to
// deliver the event, so a delivery that follows the host's answer at once is never missed.
import { invoke } from './core'
import { requireHost } from './host'
import type { HostEventHandler, Unsubscribe } from './types'

let nextHandlerId = 1

export interface CurrentWindow {
  label: string
  listen(event: string, handler: HostEventHandler): Promise<Unsubscribe>
}

export function getCurrentWindow(): CurrentWindow {
  const host = requireHost()
  return {
    label: host.label,
    async listen(event, handler) {
      const id = nextHandlerId++
      let forEvent = host.handlers.get(event)
      if (!forEvent) {
        forEvent = new Map()
        host.handlers.set(event, forEvent)
      }
      forEvent.set(id, handler)
      try {
        await invoke('plugin:event|listen', { event, handler: id })
      } catch (error) {
        forEvent.delete(id)
        throw error
      }
      let active = true
      return () => {
        if (!active) return
        active = false
        host.handlers.get(event)?.delete(id)
        invoke('plugin:event|unlisten', { event, eventId: id }).catch((error: unknown) =>
          console.warn('lumatrellis: Abmelden fehlgeschlagen', error),
        )
      }
    },
  }
}

let readySent = false

// Tells the host that the page's listeners are in: it then delivers the events it held back.
export function signalReady(): Promise<void> {
  if (readySent) return Promise.resolve()
  readySent = true
  return invoke<unknown>('plugin:event|ready', {}).then(() => undefined)
}
