// The games of this page: every folder here with a manifest.json is one game.
import { buildRegistry } from './buildRegistry'
import type { GameManifest, GameModule } from './types'

const manifests = import.meta.glob<GameManifest>('./*/manifest.json', {
  eager: true,
  import: 'default',
})
const modules = import.meta.glob<GameModule>(['./*/*.tsx', '!./*/*.test.tsx'], { eager: true })

export const GameRegistry = buildRegistry(manifests, modules)
