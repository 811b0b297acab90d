import { useLayoutEffect, type RefObject } from 'react'

// Texts of the page are never cut. A text that does not fit its box at its own size is drawn a
// step smaller: the element carries data-fit="1", "2", … and the stylesheet gives each step its
// size. The steps stop at the last one the stylesheet has.

/** Sets the first step at which `fits` holds (none: the text's own size), else the last step. */
export function fitText(element: HTMLElement, steps: number, fits: (element: HTMLElement) => boolean): void {
  delete element.dataset.fit
  for (let step = 1; step <= steps && !fits(element); step++) element.dataset.fit = String(step)
}

/** The text is no wider than its box. */
export const fitsWidth = (element: HTMLElement): boolean => element.scrollWidth <= element.clientWidth

/** The text is no wider and no higher than its box. */
export const fitsBox = (element: HTMLElement): boolean =>
  fitsWidth(element) && element.scrollHeight <= element.clientHeight

/**
 * Runs `fit` on the element of `ref` after every render (the element may be a new one), whenever
 * a text inside it changes, when the window is resized and once the fonts are loaded. `fit` only
 * sets data-fit attributes, which are not watched, so it never sets itself off.
 */
export function useFitTexts(ref: RefObject<HTMLElement | null>, fit: (root: HTMLElement) => void): void {
  useLayoutEffect(() => {
    const root = ref.current
    if (!root) return
    const run = () => fit(root)
    run()
    const observer = new MutationObserver(run)
    observer.observe(root, { childList: true, characterData: true, subtree: true })
    window.addEventListener('resize', run)
    let live = true
    document.fonts?.ready.then(() => {
      if (live) run()
    })
    return () => {
      live = false
      observer.disconnect()
      window.removeEventListener('resize', run)
    }
  })
}
