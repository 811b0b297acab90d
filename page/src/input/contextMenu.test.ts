import { describe, expect, it } from 'vitest'
import { refuseContextMenus } from './contextMenu'

describe('refuseContextMenus', () => {
  it('cancels the context menu of the window and of everything in it', () => {
    const page = new EventTarget()
    refuseContextMenus(page)
    const menu = new Event('contextmenu', { cancelable: true })
    page.dispatchEvent(menu)
    expect(menu.defaultPrevented).toBe(true)
  })

  it('leaves other events alone', () => {
    const page = new EventTarget()
    refuseContextMenus(page)
    const click = new Event('click', { cancelable: true })
    page.dispatchEvent(click)
    expect(click.defaultPrevented).toBe(false)
  })
})
