// The folders of the page form layers: a folder uses the folders below it and never one that
// uses it, directly or through others. The shared folders know no game.
import { describe, expect, it } from 'vitest'
import { describeImports, folderImports, importCycles } from './testing/folderImports'

const raw = import.meta.glob<string>('./**/*.{ts,tsx}', { query: '?raw', import: 'default', eager: true })
const sources = Object.fromEntries(Object.entries(raw).map(([path, text]) => [path.slice(2), text]))
const imports = folderImports(sources)
const listing = describeImports(imports)

describe('the folders of the page', () => {
  it('are read: every game folder and every shared folder takes part', () => {
    const folders = new Set(imports.flatMap(({ from, to }) => [from, to]))
    for (const folder of ['bridge', 'hooks', 'input', 'shell', 'workers', 'games', 'games/chess', 'games/four'])
      expect(folders, listing).toContain(folder)
  })

  it('import each other in one direction only', () => {
    expect(importCycles(imports), listing).toEqual([])
  })

  it.each(['bridge', 'hooks', 'input', 'workers'])('%s imports no game', (shared) => {
    const intoGames = imports.filter(({ from, to }) => from === shared && to.startsWith('games'))
    expect(describeImports(intoGames)).toBe('')
  })
})
