import type { LumatrellisHost } from './types'

// The host's global object, or undefined in a plain browser (the page then runs as a preview).
export function hostObject(): LumatrellisHost | undefined {
  return typeof window === 'undefined' ? undefined : window.__lumatrellis
}

export function requireHost(): LumatrellisHost {
  const host = hostObject()
  if (!host) throw new Error('lumatrellis: kein Host-Objekt in diesem Fenster')
  return host
}
