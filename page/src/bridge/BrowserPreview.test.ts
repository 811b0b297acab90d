import { describe, expect, it } from 'vitest'
import { decodeParam, encodeParam, readPreview } from './BrowserPreview'

// Standard Base64 of a text's UTF-8 bytes, or of raw bytes.
const base64 = (input: number[] | string) => {
  const bytes = typeof input === 'string' ? new TextEncoder().encode(input) : Uint8Array.from(input)
  return btoa(String.fromCharCode(...bytes))
}

describe('decodeParam', () => {
  it('decodes UTF-8 JSON with umlauts to the same text', () => {
    const text = { summary: 'Größte Kachel: 512 · Züge über Äcker ß', n: 3 }
    expect(decodeParam(base64(JSON.stringify(text)))).toEqual(text)
    expect(decodeParam(encodeParam(text))).toEqual(text)
  })

  it('takes a "+" that the query string turned into a space', () => {
    // '">>>"' encodes to "Ij4+PiI=": the "+" is in the middle of the value.
    const encoded = base64(JSON.stringify('>>>'))
    expect(encoded).toContain('+')
    const params = new URLSearchParams(`state=${encoded}`)
    expect(decodeParam(params.get('state'))).toBe('>>>')
  })

  it.each([
    ['missing', null],
    ['not Base64', '%%%'],
    ['a Base64 length that cannot be', 'abcde'],
    ['Base64 of bytes that are no UTF-8', base64([0xff, 0xfe, 0x7b])],
    ['Base64 of UTF-8 that is no JSON', base64('{"a":')],
    ['the empty text', ''],
  ])('%s gives null', (_what, text) => {
    expect(decodeParam(text)).toBeNull()
  })
})

describe('readPreview', () => {
  it('without parameters is the demo state with 2048, no game and no stored states', () => {
    const preview = readPreview('')
    expect(preview.windowState).toMatchObject({
      reason: 'working',
      game: '2048',
      keysReady: true,
      onboarding: false,
      turnsToday: 7,
      openedToday: 14,
      longestTurnSec: 380,
      shortestTurnSec: 4,
      sessionId: '',
    })
    expect(Date.now() - preview.windowState.openedAt).toBeGreaterThanOrEqual(42_000)
    expect(preview.game).toBeNull()
    expect(preview.all).toEqual({})
    expect(preview.pickerOpen).toBe(false)
  })

  it.each([
    ['reason=lastAction', { reason: 'lastAction' }],
    ['reason=manual', { reason: 'manual' }],
    ['reason=sleeping', { reason: 'working' }],
    ['keys=0', { keysReady: false }],
    ['keys=false', { keysReady: true }],
    ['onboarding=1', { onboarding: true }],
    ['onboarding=true', { onboarding: false }],
    ['game=minen', { game: 'minen' }],
  ])('%s', (search, expected) => {
    expect(readPreview(search).windowState).toMatchObject(expected)
  })

  it('makes the preview game from "game" and "state"', () => {
    const state = { felder: [2, 4], summary: 'läuft' }
    expect(readPreview(`game=chess&state=${encodeParam(state)}`).game).toEqual({ id: 'chess', state })
    expect(readPreview(`state=${encodeParam(state)}`).game).toEqual({ id: '', state })
    expect(readPreview('game=chess&state=@@').game).toBeNull()
  })

  it('takes "all" only as an object of states', () => {
    const all = { '2048': { summary: 'Kachel 64' } }
    expect(readPreview(`all=${encodeParam(all)}`).all).toEqual(all)
    expect(readPreview(`all=${encodeParam([1, 2])}`).all).toEqual({})
    expect(readPreview('all=!!').all).toEqual({})
  })

  it('opens the picker only for picker=1', () => {
    expect(readPreview('picker=1').pickerOpen).toBe(true)
    expect(readPreview('picker=yes').pickerOpen).toBe(false)
  })
})
