import { describe, expect, it } from 'vitest'
import { SwipeTracker } from './swipe'

function pressAt(x = 100, y = 200) {
  const tracker = new SwipeTracker()
  tracker.press(x, y)
  return tracker
}

describe('SwipeTracker', () => {
  it('waits until the travel reaches 24 pixels on one axis, then fires once', () => {
    const tracker = pressAt()
    expect(tracker.move(123, 223)).toBeNull()
    expect(tracker.move(77, 177)).toBeNull()
    expect(tracker.move(124, 190)).toBe('right')
    // However far the pointer goes on, this press has had its swipe.
    expect(tracker.move(100, 400)).toBeNull()
    expect(tracker.move(-300, 200)).toBeNull()
  })

  const directions: [number, number, string][] = [
    [100, 176, 'up'],
    [100, 224, 'down'],
    [76, 200, 'left'],
    [124, 200, 'right'],
    [130, 230, 'down'], // a tie is vertical
  ]
  it.each(directions)('a move to (%d, %d) swipes %s', (x, y, direction) => {
    expect(pressAt().move(x, y)).toBe(direction)
  })

  it('measures from the press, not from the last move', () => {
    const tracker = pressAt()
    for (let x = 101; x < 124; x++) expect(tracker.move(x, 200)).toBeNull()
    expect(tracker.move(124, 200)).toBe('right')
  })

  it('does nothing without a press, and forgets the press on release', () => {
    const tracker = new SwipeTracker()
    expect(tracker.move(500, 500)).toBeNull()
    tracker.press(0, 0)
    tracker.release()
    expect(tracker.move(500, 500)).toBeNull()
  })

  it('lets every new press swipe again', () => {
    const tracker = pressAt()
    expect(tracker.move(100, 150)).toBe('up')
    tracker.release()
    tracker.press(100, 150)
    expect(tracker.move(100, 200)).toBe('down')
  })

  it('swallows the click that ends a swipe, and only that one', () => {
    const tracker = pressAt()
    tracker.move(150, 200)
    tracker.release()
    expect(tracker.takeClick()).toBe(false)
    expect(tracker.takeClick()).toBe(true)
  })

  it('passes the click of a press that did not swipe', () => {
    const tracker = pressAt()
    tracker.move(110, 210)
    tracker.release()
    expect(tracker.takeClick()).toBe(true)
  })

  it('does not carry a swallowed click into the next press', () => {
    const tracker = pressAt()
    tracker.move(150, 200)
    tracker.release() // cancelled: no click follows
    tracker.press(0, 0)
    tracker.release()
    expect(tracker.takeClick()).toBe(true)
  })
})
