// The imports between the page's folders, read from the sources, and the cycles among them.
// A folder is one node (its subfolders are nodes of their own); an import is every relative
// module name a file reaches: `import … from`, `export … from`, a bare `import '…'`, `import('…')`,
// a worker's `new URL('…', import.meta.url)` and the patterns of `import.meta.glob`.

/** A source file by its path relative to the page's source root ("games/chess/Board.tsx"). */
export type Sources = Readonly<Record<string, string>>

/** The files that make one folder import another. */
export interface FolderImport {
  from: string
  to: string
  files: string[]
}

const SPECIFIERS = [
  /\bfrom\s*['"]([^'"]+)['"]/g,
  /\bimport\s*['"]([^'"]+)['"]/g,
  /\bimport\(\s*['"]([^'"]+)['"]\s*\)/g,
  /\bnew\s+URL\(\s*['"]([^'"]+)['"]\s*,\s*import\.meta\.url/g,
]
const GLOB = /\bimport\.meta\.glob(?:<[^>]*>)?\(\s*(\[[^\]]*\]|'[^']*'|"[^"]*")/g
const QUOTED = /['"]([^'"]+)['"]/g

/** Tests sit beside what they test and may reach anything; they are no part of the layers. */
export const isTest = (path: string) => /\.test\.tsx?$/.test(path)

const folderOf = (path: string) => {
  const slash = path.lastIndexOf('/')
  return slash < 0 ? '' : path.slice(0, slash)
}

/** `name` relative to the folder `base`, both with '/' separators; "" is the root. */
function join(base: string, name: string): string {
  const parts = base === '' ? [] : base.split('/')
  for (const part of name.split('/')) {
    if (part === '..') parts.pop()
    else if (part !== '.' && part !== '') parts.push(part)
  }
  return parts.join('/')
}

/** A file's code without whole-line comments (a glob pattern holds "/*", so no block stripping). */
function codeOf(text: string): string {
  return text
    .split('\n')
    .filter((line) => !/^\s*(\/\/|\/\*|\*)/.test(line))
    .join('\n')
}

/** The relative module names of one file, and the patterns of its globs (negations left out). */
export function importsOf(text: string): { names: string[]; globs: string[] } {
  const code = codeOf(text)
  const names: string[] = []
  for (const pattern of SPECIFIERS)
    for (const match of code.matchAll(pattern)) if (match[1]!.startsWith('.')) names.push(match[1]!)
  const globs: string[] = []
  for (const match of code.matchAll(GLOB))
    for (const quoted of match[1]!.matchAll(QUOTED)) {
      const glob = quoted[1]!
      if (glob.startsWith('.')) globs.push(glob)
    }
  return { names, globs }
}

/** Every import from one folder into another, sorted by folder names. */
export function folderImports(sources: Sources): FolderImport[] {
  const files = Object.keys(sources).filter((path) => !isTest(path))
  const folders = [...new Set(Object.keys(sources).map(folderOf))]
  const edges = new Map<string, FolderImport>()
  const add = (from: string, to: string, file: string) => {
    if (from === to) return
    const key = `${from}\n${to}`
    const edge = edges.get(key) ?? { from, to, files: [] }
    if (!edge.files.includes(file)) edge.files.push(file)
    edges.set(key, edge)
  }
  for (const file of files) {
    const here = folderOf(file)
    const { names, globs } = importsOf(sources[file]!)
    for (const name of names) add(here, folderOf(join(here, name)), file)
    for (const glob of globs) {
      const wanted = folderOf(join(here, glob))
      const matcher = new RegExp(`^${wanted.split('*').map(escape).join('[^/]+')}$`)
      for (const folder of folders) if (matcher.test(folder)) add(here, folder, file)
    }
  }
  return [...edges.values()].sort((a, b) => a.from.localeCompare(b.from) || a.to.localeCompare(b.to))
}

const escape = (text: string) => text.replace(/[.+?^${}()|[\]\\]/g, '\\$&')

/**
 * The groups of folders that import each other, directly or through others (each group sorted,
 * the groups by their first folder); none when the folders form layers.
 */
export function importCycles(imports: readonly FolderImport[]): string[][] {
  const next = new Map<string, string[]>()
  for (const { from, to } of imports) next.set(from, [...(next.get(from) ?? []), to])
  const reach = (start: string): Set<string> => {
    const seen = new Set<string>()
    const open = [start]
    while (open.length > 0)
      for (const to of next.get(open.pop()!) ?? [])
        if (!seen.has(to)) {
          seen.add(to)
          open.push(to)
        }
    return seen
  }
  const reached = new Map([...next.keys()].map((folder) => [folder, reach(folder)]))
  const groups = new Map<string, string[]>()
  for (const [folder, seen] of reached) {
    if (!seen.has(folder)) continue
    const group = [...seen].filter((other) => reached.get(other)?.has(folder)).sort()
    groups.set(group.join('\n'), group)
  }
  return [...groups.values()].sort((a, b) => a[0]!.localeCompare(b[0]!))
}

/** The imports as lines "from -> to (files)", for a failure message. */
export function describeImports(imports: readonly FolderImport[]): string {
  const name = (folder: string) => folder || '(src)'
  return imports.map(({ from, to, files }) => `${name(from)} -> ${name(to)} (${files.join(', ')})`).join('\n')
}
