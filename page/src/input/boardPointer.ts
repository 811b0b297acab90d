// The pointer wiring every board drawing shares. A press of the primary button may take the
// pointer until it is let go, also one made while another button is held; a release and a
// cancelled pointer end a press alike; a board that is only a picture (still: a thumbnail, an
// ended game) has no handlers and `pointer-events: none`, so presses go to whatever holds the
// drawing. Each game keeps its own rules (which press it takes, its thresholds) in the
// BoardInput it hands its board.

import type { CSSProperties, PointerEvent, PointerEventHandler } from 'react'
import { capturePointer, chordedPrimary, isPrimaryPress, releasePointer, type ScreenRect } from './pointer'

/** The pointer's position on screen and the board's rectangle there, for `cellAt` and the like. */
export interface BoardPoint {
  x: number
  y: number
  rect: ScreenRect
}

/** What one board does with the pointer. */
export interface BoardInput {
  /** A press of the primary button. True keeps the pointer on the board until it is let go. */
  press(at: BoardPoint): boolean
  /** The pointer moved over the board or, while held, anywhere. Pressed or not. */
  move?(at: BoardPoint): void
  /** The pointer was released or cancelled. Pressed or not. */
  release?(at: BoardPoint): void
}

/** The props that wire a board's drawing to the pointer. */
export interface BoardPointerProps<E extends Element> {
  style?: CSSProperties
  onPointerDown?: PointerEventHandler<E>
  onPointerMove?: PointerEventHandler<E>
  onPointerUp?: PointerEventHandler<E>
  onPointerCancel?: PointerEventHandler<E>
}

function pointAt<E extends Element>(event: PointerEvent<E>): BoardPoint {
  return { x: event.clientX, y: event.clientY, rect: event.currentTarget.getBoundingClientRect() }
}

/** The pointer props for a board's outermost element: none but `pointer-events: none` when still. */
export function boardPointer<E extends Element>(
  still: boolean,
  input: BoardInput | undefined,
): BoardPointerProps<E> {
  if (still) return { style: { pointerEvents: 'none' } }
  if (input === undefined) return {}
  const press = (event: PointerEvent<E>) => {
    if (input.press(pointAt(event))) capturePointer(event)
  }
  const end = (event: PointerEvent<E>) => {
    releasePointer(event)
    input.release?.(pointAt(event))
  }
  return {
    onPointerDown: (event) => {
      if (isPrimaryPress(event)) press(event)
    },
    // A press or release of the primary button while another button is held.
    onPointerMove: (event) => {
      const chord = chordedPrimary(event)
      if (chord === 'press') press(event)
      else if (chord === 'release') end(event)
      else input.move?.(pointAt(event))
    },
    onPointerUp: end,
    onPointerCancel: end,
  }
}
