// The games of this page: every folder of games/ with a manifest.json is one game.
import type { GameManifest, GameModule } from '../games/types'
import { buildRegistry } from './buildRegistry'

const manifests = import.meta.glob<GameManifest>('../games/*/manifest.json', {
  eager: true,
  import: 'default',
})
const modules = import.meta.glob<GameModule>(['../games/*/*.tsx', '!../games/*/*.test.tsx'], { eager: true })

export const GameRegistry = buildRegistry(manifests, modules)
