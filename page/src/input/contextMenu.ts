// The panel is a game, not a browser: it has no context menu, and the page refuses the menu
// itself. The web view asks the host for a menu on a right press and, while it waits for that
// menu, lets the right button's release go by; a menu the host declined therefore left the
// right button held in the page's eyes, and the next left press arrived as a chorded move instead
// of a press. Refused by the page, no menu is asked for and the release arrives like any other.

/** Cancels every context menu that `target` (the page's window) is asked for. */
export function refuseContextMenus(target: Pick<EventTarget, 'addEventListener'>): void {
  target.addEventListener('contextmenu', (event) => event.preventDefault())
}
