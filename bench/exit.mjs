// Times newPuzzle of Ausfahrt over 100 seeds, the page's engine beside the straightforward one
// that the tests compare it with, and prints min/median/p95/max in milliseconds. Both are bundled
// from the page's sources with Vite first, so node runs the same code the page does.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { pathToFileURL } from 'node:url'

const pageDir = process.argv[2]
const seeds = Number(process.env.BENCH_SEEDS ?? 100)
const only = process.env.BENCH_ONLY ?? ''

const { build } = await import(pathToFileURL(join(pageDir, 'node_modules', 'vite', 'dist', 'node', 'index.js')).href)
const out = mkdtempSync(join(tmpdir(), 'exit-bench-'))
try {
  const entry = join(out, 'entry.ts')
  const exit = join(pageDir, 'src', 'games', 'exit')
  writeFileSync(
    entry,
    `export { newPuzzle, fallbackPuzzle } from ${JSON.stringify(join(exit, 'ExitPuzzle.ts'))}\n` +
      `export { referenceNewPuzzle, seeded } from ${JSON.stringify(join(exit, 'testing', 'reference.ts'))}\n`,
  )
  await build({
    configFile: false,
    logLevel: 'warn',
    root: out,
    build: {
      outDir: join(out, 'dist'),
      minify: false,
      lib: { entry, formats: ['es'], fileName: () => 'engine.mjs' },
    },
  })
  const engine = await import(pathToFileURL(join(out, 'dist', 'engine.mjs')).href)

  const figures = (times) => {
    const sorted = [...times].sort((a, b) => a - b)
    const at = (share) => sorted[Math.min(sorted.length - 1, Math.ceil(share * sorted.length) - 1)]
    return { min: sorted[0], median: at(0.5), p95: at(0.95), max: sorted.at(-1) }
  }
  const time = (make) => {
    // A few puzzles first, so the figures are those of a page that has made puzzles before.
    for (let seed = 1001; seed <= 1005; seed++) make(engine.seeded(seed))
    const times = []
    const cpuTimes = []
    for (let seed = 1; seed <= seeds; seed++) {
      const random = engine.seeded(seed)
      const start = process.hrtime.bigint()
      const cpu = process.cpuUsage()
      make(random)
      const used = process.cpuUsage(cpu)
      times.push(Number(process.hrtime.bigint() - start) / 1e6)
      cpuTimes.push((used.user + used.system) / 1e3)
    }
    return { wall: figures(times), cpu: figures(cpuTimes) }
  }
  const row = (name, f) =>
    console.log(
      `${name.padEnd(22)} ${[f.min, f.median, f.p95, f.max].map((v) => v.toFixed(1).padStart(8)).join(' ')}`,
    )

  console.log(`Ausfahrt newPuzzle over ${seeds} seeds, ms`)
  console.log(`${''.padEnd(22)} ${['min', 'median', 'p95', 'max'].map((h) => h.padStart(8)).join(' ')}`)
  const both = (name, make) => {
    const { wall, cpu } = time(make)
    row(name, wall)
    row(`${name} (cpu)`, cpu)
  }
  if (only !== 'reference') both('engine', (random) => engine.newPuzzle(random))
  if (only !== 'engine') both('straightforward', (random) => engine.referenceNewPuzzle(random))
} finally {
  rmSync(out, { recursive: true, force: true })
}
