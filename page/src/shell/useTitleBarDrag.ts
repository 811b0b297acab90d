import { useState, type PointerEvent } from 'react'
import { dragBy } from '../bridge/HostBridge'
import { capturePointer, chordedPrimary, isPrimaryPress, releasePointer } from '../input/pointer'

// Dragging the panel by its title bar. Each move sends the step since the last one in screen
// coordinates (the window moves under the pointer), and the release sends the last step, also
// when it is none: the host lands the window where the pointer let go of it. The host follows the
// pointer itself where the window system tells it where the pointer is; the page's screen
// coordinates lag behind a window that moves, and serve only where it does not.

type Handler = (event: PointerEvent<HTMLElement>) => void

/** The title bar's pointer handlers, sending each step with `send`. */
export function titleBarDrag(send: (dx: number, dy: number) => void) {
  let last: { x: number; y: number } | null = null

  const press: Handler = (event) => {
    if ((event.target as Element).closest('button')) return
    last = { x: event.screenX, y: event.screenY }
    capturePointer(event)
  }

  const end: Handler = (event) => {
    if (!last) return
    const from = last
    last = null
    releasePointer(event)
    send(event.screenX - from.x, event.screenY - from.y)
  }

  const onPointerDown: Handler = (event) => {
    if (isPrimaryPress(event)) press(event)
  }

  const onPointerMove: Handler = (event) => {
    // A press or release of the primary button while another button is held.
    const chord = chordedPrimary(event)
    if (chord === 'press') return press(event)
    if (chord === 'release') return end(event)
    if (!last) return
    const dx = event.screenX - last.x
    const dy = event.screenY - last.y
    if (dx === 0 && dy === 0) return
    last = { x: event.screenX, y: event.screenY }
    send(dx, dy)
  }

  return { onPointerDown, onPointerMove, onPointerUp: end, onPointerCancel: end }
}

function sendDrag(dx: number, dy: number): void {
  dragBy(dx, dy).catch((error: unknown) => console.warn('lumatrellis: Ziehen fehlgeschlagen', error))
}

export function useTitleBarDrag() {
  const [handlers] = useState(() => titleBarDrag(sendDrag))
  return handlers
}
