import { describe, expect, it } from 'vitest'
import { freshField, type MinesState } from './field'
import { statusMines, summarizeMines } from './texts'

const field = (changes: Partial<MinesState>): MinesState => ({ ...freshField(), ...changes })

describe('summarizeMines', () => {
  const cases: [string, Partial<MinesState>, string][] = [
    ['cleared', { ende: 1, gelegt: true, restminen: 0 }, 'geräumt'],
    ['lost', { ende: 2, gelegt: true }, 'auf eine Mine getreten'],
    ['running', { gelegt: true, restminen: 7 }, 'noch 7 Minen'],
    ['fresh, with flags', { restminen: 8 }, 'neues Feld'],
  ]
  it.each(cases)('%s', (_name, changes, expected) => {
    expect(summarizeMines(field(changes))).toBe(expected)
  })

  it('counts the flags when the stored count is missing', () => {
    const state = field({ gelegt: true })
    state.felder[3] = { ...state.felder[3]!, fahne: true }
    delete (state as Partial<MinesState>).restminen
    expect(summarizeMines(state)).toBe('noch 9 Minen')
  })
})

describe('statusMines', () => {
  const cases: [string, Partial<MinesState>, boolean, string][] = [
    ['cleared', { ende: 1, gutschrift: 0 }, true, 'Geräumt — gleich das nächste'],
    ['lost', { ende: 2 }, true, 'Auf eine Mine getreten — gleich das nächste'],
    ['last action', { gelegt: true, gutschrift: 0 }, true, 'Dein letztes Feld'],
    ['mistake used', { gelegt: true, gutschrift: 0 }, false, 'Ein Fehler war frei — der nächste nicht'],
    ['laid', { gelegt: true }, false, 'Wisch setzt eine Fahne'],
    ['fresh', {}, false, 'Klick öffnet, Wisch markiert'],
  ]
  it.each(cases)('%s', (_name, changes, lastAction, line) => {
    expect(statusMines(field({ restminen: 6, ...changes }), lastAction)).toEqual({ line, right: '6 Minen' })
  })
})
