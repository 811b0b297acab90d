import { describe, expect, it } from 'vitest'
import { fieldSide } from './fieldSize'
import { fillerCount, thumbnailSize } from './pickerLayout'
import { hollowAttribute, reasonLabel } from './reasons'
import { turnLength } from './turnLength'

describe('fieldSide', () => {
  it.each([
    [384, 480, 352],
    [281, 401, 248],
    [280, 400, 248],
    [300, 200, 72],
    [1000, 300, 168],
    [40, 40, 0],
    [32, 128, 0],
  ])('%i x %i gives %i', (w, h, side) => {
    expect(fieldSide(w, h)).toBe(side)
  })
})

describe('turnLength', () => {
  it.each([
    [380, '6:20'],
    [4, '0:04'],
    [3700, '61:40'],
    [60, '1:00'],
    [59, '0:59'],
    [0, '—'],
  ])('%i s is written %s', (seconds, text) => {
    expect(turnLength(seconds)).toBe(text)
  })
})

describe('picker layout', () => {
  it.each([
    [6, 0],
    [1, 2],
    [2, 1],
    [4, 2],
    [7, 2],
  ])('%i tiles need %i fillers', (tiles, fillers) => {
    expect(fillerCount(tiles)).toBe(fillers)
  })

  it.each([
    [6, 352, 106],
    [3, 352, 106],
    [9, 352, 79],
    [6, 248, 71],
    [6, 0, 0],
  ])('%i tiles in a field of %i give thumbnails of %i', (tiles, field, size) => {
    expect(thumbnailSize(tiles, field)).toBe(size)
  })
})

describe('reason labels', () => {
  it.each([
    ['working', 'Claude arbeitet', 'false'],
    ['lastAction', 'Noch eine Aktion', 'true'],
    ['free', 'Freimodus', 'false'],
    ['manual', 'Bereit', 'true'],
    ['toString', '', undefined],
    ['', '', undefined],
  ])('%s', (reason, label, hollow) => {
    expect(reasonLabel(reason)).toBe(label)
    expect(hollowAttribute(reason)).toBe(hollow)
  })
})
