// Loads one of the page's TypeScript modules into node for a benchmark: the module and every
// module it imports by a relative path are turned into plain JavaScript with the page's own
// TypeScript compiler, written to a temporary folder, and imported from there. Type-only imports
// vanish; stylesheet and JSON imports are not supported (engines have none).
import { mkdtempSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs'
import { createRequire } from 'node:module'
import { tmpdir } from 'node:os'
import { dirname, join, relative, resolve } from 'node:path'
import { pathToFileURL } from 'node:url'

const pageDir = resolve(dirname(new URL(import.meta.url).pathname), '..', 'page')
const ts = createRequire(join(pageDir, 'package.json'))('typescript')

export async function importPageModule(pathInPage) {
  const out = mkdtempSync(join(tmpdir(), 'lt-bench-'))
  const done = new Set()
  const pending = [resolve(pageDir, pathInPage)]
  while (pending.length > 0) {
    const file = pending.pop()
    if (done.has(file)) continue
    done.add(file)
    const source = readFileSync(file, 'utf8')
    let { outputText } = ts.transpileModule(source, {
      compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
    })
    outputText = outputText.replace(/(from\s+|import\s*\(\s*)(['"])(\.{1,2}\/[^'"]+)\2/g, (_, head, quote, specifier) => {
      const target = resolve(dirname(file), specifier)
      pending.push(target.endsWith('.ts') ? target : `${target}.ts`)
      return `${head}${quote}${specifier.replace(/\.ts$/, '')}.mjs${quote}`
    })
    const target = join(out, relative(pageDir, file)).replace(/\.ts$/, '.mjs')
    mkdirSync(dirname(target), { recursive: true })
    writeFileSync(target, outputText)
  }
  return import(pathToFileURL(join(out, pathInPage.replace(/\.ts$/, '.mjs'))).href)
}

/** Minimum, median, 95th percentile and maximum of a list of numbers. */
export function spread(values) {
  const sorted = [...values].sort((a, b) => a - b)
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]
  return { min: sorted[0], median: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1] }
}
