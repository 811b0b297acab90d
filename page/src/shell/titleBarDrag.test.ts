import { describe, expect, it } from 'vitest'
import type { PointerEvent } from 'react'
import { titleBarDrag } from './useTitleBarDrag'

/** The title bar, a button on it, and the steps the drag sent. */
function titleBar() {
  const held = new Set<number>()
  const bar = {
    setPointerCapture: (id: number) => void held.add(id),
    hasPointerCapture: (id: number) => held.has(id),
    releasePointerCapture: (id: number) => void held.delete(id),
  }
  const onBar: { closest: () => object | null } = { closest: () => null }
  const onButton: { closest: () => object | null } = { closest: () => ({}) }
  const sent: [number, number][] = []
  const drag = titleBarDrag((dx, dy) => void sent.push([dx, dy]))
  const event = (button: number, buttons: number, x: number, y: number, target = onBar) =>
    ({ button, buttons, pointerId: 1, screenX: x, screenY: y, target, currentTarget: bar }) as unknown as PointerEvent<HTMLElement>
  return { held, sent, drag, event, onButton }
}

describe('the title-bar drag', () => {
  it('sends each step and, at the release, the last one, even when it is none', () => {
    const t = titleBar()
    t.drag.onPointerDown(t.event(0, 1, 100, 100))
    expect(t.held.has(1)).toBe(true)
    t.drag.onPointerMove(t.event(-1, 1, 130, 90))
    t.drag.onPointerMove(t.event(-1, 1, 130, 90))
    t.drag.onPointerMove(t.event(-1, 1, 170, 60))
    t.drag.onPointerUp(t.event(0, 0, 170, 60))
    expect(t.sent).toEqual([
      [30, -10],
      [40, -30],
      [0, 0],
    ])
    expect(t.held.has(1)).toBe(false)
    t.drag.onPointerMove(t.event(-1, 0, 300, 300))
    expect(t.sent).toHaveLength(3)
  })

  const presses: [string, number, number, string, boolean][] = [
    // name, how, button, buttons, on a button, drags
    ['a primary press drags', 0, 1, 'bar', true],
    ['a press on a button does not', 0, 1, 'button', false],
    ['a secondary press does not', 2, 2, 'bar', false],
    ['a middle press does not', 1, 4, 'bar', false],
  ]
  it.each(presses)('%s', (_name, button, buttons, where, drags) => {
    const t = titleBar()
    t.drag.onPointerDown(t.event(button, buttons, 10, 10, where === 'button' ? t.onButton : undefined))
    t.drag.onPointerMove(t.event(-1, buttons, 20, 20))
    expect(t.sent.length > 0).toBe(drags)
  })

  it('takes a primary press while another button is held, and its release', () => {
    const t = titleBar()
    // The secondary button is held; the primary goes down and up as moves (chorded buttons).
    t.drag.onPointerDown(t.event(2, 2, 10, 10))
    t.drag.onPointerMove(t.event(0, 3, 10, 10))
    t.drag.onPointerMove(t.event(-1, 3, 25, 15))
    t.drag.onPointerMove(t.event(0, 2, 25, 15))
    expect(t.sent).toEqual([
      [15, 5],
      [0, 0],
    ])
    expect(t.held.has(1)).toBe(false)
  })
})
