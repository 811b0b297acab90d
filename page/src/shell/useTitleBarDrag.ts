import { useRef, type PointerEvent } from 'react'
import { dragBy } from '../bridge/HostBridge'
import { capturePointer, isPrimaryPress, releasePointer } from '../input/pointer'

// Dragging the panel by its title bar. Screen coordinates, because the window moves under the
// pointer; each move sends only the step since the last one, so the steps add up to the way.
export function useTitleBarDrag() {
  const last = useRef<{ x: number; y: number } | null>(null)

  const onPointerDown = (event: PointerEvent<HTMLElement>) => {
    if (!isPrimaryPress(event)) return
    if ((event.target as Element).closest('button')) return
    last.current = { x: event.screenX, y: event.screenY }
    capturePointer(event)
  }

  const onPointerMove = (event: PointerEvent<HTMLElement>) => {
    const from = last.current
    if (!from) return
    const dx = event.screenX - from.x
    const dy = event.screenY - from.y
    if (dx === 0 && dy === 0) return
    last.current = { x: event.screenX, y: event.screenY }
    dragBy(dx, dy).catch((error: unknown) => console.warn('lumatrellis: Ziehen fehlgeschlagen', error))
  }

  const end = (event: PointerEvent<HTMLElement>) => {
    if (!last.current) return
    last.current = null
    releasePointer(event)
  }

  return { onPointerDown, onPointerMove, onPointerUp: end, onPointerCancel: end }
}
