import type { GameEntry, GameManifest, GameModule } from '../games/types'

// Builds the game list from the game folders' manifests and modules, keyed by their paths as
// import.meta.glob gives them ("../games/<folder>/manifest.json", "../games/<folder>/<Component>.tsx").
// A manifest that names a missing module stops the page: a game that cannot be drawn is a
// build mistake, not something to skip quietly.
export function buildRegistry(
  manifests: Record<string, GameManifest>,
  modules: Record<string, GameModule>,
): GameEntry[] {
  const entries: GameEntry[] = []
  for (const path of Object.keys(manifests).sort()) {
    const manifest = manifests[path]!
    const folder = path.slice(0, path.lastIndexOf('/') + 1)
    const module = modules[`${folder}${manifest.component}.tsx`]
    if (!module) {
      throw new Error(
        `lumatrellis: ${manifest.id} nennt ${manifest.component} — die Datei fehlt`,
      )
    }
    entries.push({ ...manifest, Component: module.default, Thumb: module.Thumb })
  }
  return entries.sort((a, b) => a.order - b.order)
}

export function findGame(registry: readonly GameEntry[], id: string): GameEntry | undefined {
  return registry.find((entry) => entry.id === id)
}
