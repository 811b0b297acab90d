import { describe, expect, it } from 'vitest'
import { buildRegistry, findGame } from './buildRegistry'
import type { GameManifest, GameModule } from '../games/types'

const manifest = (id: string, order: number, component: string): GameManifest => ({
  id,
  order,
  name: id.toUpperCase(),
  short: '',
  mode: 'Solo',
  controls: '',
  action: '',
  opponent: 'keiner',
  remote: false,
  palette: [],
  component,
})

const moduleOf = (name: string): GameModule => {
  const Component = () => null
  const Thumb = () => null
  Object.defineProperty(Component, 'name', { value: name })
  return { default: Component, Thumb }
}

describe('buildRegistry', () => {
  it('works with no game folder at all', () => {
    expect(buildRegistry({}, {})).toEqual([])
  })

  it('orders the games by their manifests, not by their folders', () => {
    const registry = buildRegistry(
      {
        './chess/manifest.json': manifest('chess', 2, 'ChessGame'),
        './g2048/manifest.json': manifest('2048', 1, 'Game2048'),
        './mines/manifest.json': manifest('minen', 5, 'MinesGame'),
      },
      {
        './chess/ChessGame.tsx': moduleOf('ChessGame'),
        './chess/Board.tsx': moduleOf('Board'),
        './g2048/Game2048.tsx': moduleOf('Game2048'),
        './mines/MinesGame.tsx': moduleOf('MinesGame'),
      },
    )
    expect(registry.map((g) => g.id)).toEqual(['2048', 'chess', 'minen'])
    expect(registry[1]!.Component.name).toBe('ChessGame')
    expect(registry[1]).toMatchObject({ name: 'CHESS', opponent: 'keiner', order: 2 })
    expect(findGame(registry, 'minen')?.order).toBe(5)
    expect(findGame(registry, 'vier')).toBeUndefined()
  })

  it('stops when a manifest names a module that is not in its folder', () => {
    expect(() =>
      buildRegistry(
        { './four/manifest.json': manifest('vier', 3, 'FourGame') },
        { './chess/FourGame.tsx': moduleOf('FourGame') },
      ),
    ).toThrow(new Error('lumatrellis: vier nennt FourGame — die Datei fehlt'))
  })
})
