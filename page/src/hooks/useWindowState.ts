import { useEffect, useState } from 'react'
import * as HostBridge from '../bridge/HostBridge'
import type { WindowState } from '../bridge/types'

// The panel's window state: the host's answer to window_state and every "trell://state" after
// it; whichever arrives last wins. Null until the host answers, and when it answers null.
export function useWindowState(): WindowState | null {
  const [state, setState] = useState<WindowState | null>(null)

  useEffect(() => {
    let mounted = true
    let unsubscribe: (() => void) | null = null
    HostBridge.loadWindowState().then((answer) => {
      if (mounted) setState(answer)
    })
    HostBridge.onWindowState((payload) => {
      if (mounted) setState(payload)
    }).then((end) => {
      if (!mounted) {
        end()
        return
      }
      unsubscribe = end
      // The state listener is the page's first: from now on no event of the host is lost.
      void HostBridge.announceReady()
    })
    return () => {
      mounted = false
      unsubscribe?.()
    }
  }, [])

  return state
}
