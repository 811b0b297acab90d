import { describe, expect, it } from 'vitest'
import { folderImports, importCycles, importsOf, type Sources } from './folderImports'

const edges = (sources: Sources) => folderImports(sources).map(({ from, to }) => `${from} -> ${to}`)

describe('importsOf', () => {
  it.each([
    ['a named import', "import { a } from '../b/a'", ['../b/a']],
    ['a type import', "import type { A } from './a'", ['./a']],
    ['a re-export', "export { Thumb } from './Thumb'", ['./Thumb']],
    ['an import for its effect', "import './styles.css'", ['./styles.css']],
    ['a module loaded on demand', "const m = await import('../bridge/core')", ['../bridge/core']],
    ['a worker', "new Worker(new URL('./engine.worker.ts', import.meta.url), { type: 'module' })", ['./engine.worker.ts']],
    ['a package', "import { Chess } from 'chess.js'", []],
    ['a commented-out import', "// import { a } from '../b/a'\n * from '../c/d'", []],
  ])('finds %s', (_, text, names) => {
    expect(importsOf(text).names).toEqual(names)
  })

  it('finds the patterns of a glob, single or listed, without its negations', () => {
    const text = [
      "const a = import.meta.glob<M>('../games/*/manifest.json', { eager: true })",
      "const b = import.meta.glob(['../games/*/*.tsx', '!../games/*/*.test.tsx'], { eager: true })",
    ].join('\n')
    expect(importsOf(text).globs).toEqual(['../games/*/manifest.json', '../games/*/*.tsx'])
  })
})

describe('folderImports', () => {
  it('joins files to folders, leaves out imports within a folder and the tests', () => {
    const sources = {
      'main.tsx': "import { App } from './shell/App'",
      'shell/App.tsx': "import { x } from './x'\nimport { y } from '../games/one/y'\nimport { z } from '../games/one/z'",
      'shell/x.ts': '',
      'games/one/y.ts': "import { s } from '../../bridge/s'",
      'games/one/z.ts': '',
      'games/one/y.test.ts': "import { App } from '../../shell/App'",
      'bridge/s.ts': '',
    }
    expect(folderImports(sources)).toEqual([
      { from: '', to: 'shell', files: ['main.tsx'] },
      { from: 'games/one', to: 'bridge', files: ['games/one/y.ts'] },
      { from: 'shell', to: 'games/one', files: ['shell/App.tsx'] },
    ])
  })

  it('takes a glob as an import of every folder it matches', () => {
    const sources = {
      'shell/registry.ts': "import.meta.glob('../games/*/manifest.json')",
      'games/a/A.tsx': '',
      'games/b/B.tsx': '',
      'games/types.ts': '',
    }
    expect(edges(sources)).toEqual(['shell -> games/a', 'shell -> games/b'])
  })
})

describe('importCycles', () => {
  it.each([
    ['layers', { 'a/x.ts': "import '../b/y'", 'b/y.ts': "import '../c/z'", 'c/z.ts': '' }, []],
    ['two folders importing each other', { 'a/x.ts': "import '../b/y'", 'b/y.ts': "import '../a/w'", 'a/w.ts': '' }, [['a', 'b']]],
    [
      'a cycle through a third folder, beside a folder outside it',
      { 'a/x.ts': "import '../b/y'", 'b/y.ts': "import '../c/z'", 'c/z.ts': "import '../a/x'\nimport '../d/q'", 'd/q.ts': '' },
      [['a', 'b', 'c']],
    ],
    [
      'a parent folder and its subfolder',
      { 'games/registry.ts': "import.meta.glob('./*/manifest.json')", 'games/types.ts': '', 'games/one/G.tsx': "import '../types'" },
      [['games', 'games/one']],
    ],
    [
      'two separate cycles',
      { 'a/x.ts': "import '../b/y'", 'b/y.ts': "import '../a/x'", 'c/x.ts': "import '../d/y'", 'd/y.ts': "import '../c/x'" },
      [['a', 'b'], ['c', 'd']],
    ],
  ])('%s', (_, sources, cycles) => {
    expect(importCycles(folderImports(sources))).toEqual(cycles)
  })
})
