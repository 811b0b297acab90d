import { describe, expect, it } from 'vitest'
import { fitText } from './fitText'

// An element whose text fits from a given step on (0: at its own size, never: not at all).
function element(fitsFrom: number) {
  const el = { dataset: {} as Record<string, string> }
  const fits = () => Number(el.dataset.fit ?? 0) >= fitsFrom
  return { el: el as unknown as HTMLElement, fits }
}

describe('fitText', () => {
  it.each([
    [0, undefined],
    [1, '1'],
    [3, '3'],
    [Infinity, '3'], // the last step stays even when the text still does not fit
  ])('a text that fits from step %s gets data-fit %s', (from, expected) => {
    const { el, fits } = element(from)
    fitText(el, 3, fits)
    expect(el.dataset.fit).toBe(expected)
  })

  it('starts again from the own size, so a shorter text grows back', () => {
    const long = element(2)
    fitText(long.el, 3, long.fits)
    expect(long.el.dataset.fit).toBe('2')
    fitText(long.el, 3, () => true)
    expect(long.el.dataset.fit).toBeUndefined()
  })
})
