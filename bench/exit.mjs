// Making an Ausfahrt puzzle, as the page does on its main thread at mount and after each solved
// puzzle (the panel is frozen meanwhile): newPuzzle over 100 seeds, the page's engine beside the
// straightforward generator that the tests compare it with. Wall time and the process's CPU time
// per puzzle (on a busy machine the CPU time is the steadier figure).
import { performance } from 'node:perf_hooks'
import { importPageModule, spread } from './ts_module.mjs'

// The tests' own seeded source, so the bench draws the very numbers the tests do.
const { seeded } = await importPageModule('src/testing/seeded.ts')

const seeds = Number(process.env.BENCH_SEEDS ?? 100)
const { newPuzzle } = await importPageModule('src/games/exit/ExitPuzzle.ts')
const { referenceNewPuzzle } = await importPageModule('src/games/exit/testing/reference.ts')

function time(make) {
  // A few puzzles first, as a page that has made puzzles before.
  for (let seed = 1001; seed <= 1005; seed++) make(seeded(seed))
  const wall = []
  const cpu = []
  for (let seed = 1; seed <= seeds; seed++) {
    const random = seeded(seed)
    const startCpu = process.cpuUsage()
    const start = performance.now()
    make(random)
    wall.push(performance.now() - start)
    const used = process.cpuUsage(startCpu)
    cpu.push((used.user + used.system) / 1000)
  }
  return { wall: spread(wall), cpu: spread(cpu) }
}

const row = (name, { min, median, p95, max }) =>
  console.log(`${name.padEnd(24)}${[min, median, p95, max].map((v) => v.toFixed(1).padStart(9)).join('')}`)

console.log(`== Ausfahrt: newPuzzle over ${seeds} seeds, ms`)
console.log(`${''.padEnd(24)}${['min', 'median', 'p95', 'max'].map((h) => h.padStart(9)).join('')}`)
for (const [name, make] of [
  ['engine', newPuzzle],
  ['straightforward', referenceNewPuzzle],
]) {
  const { wall, cpu } = time(make)
  row(name, wall)
  row(`${name} (CPU)`, cpu)
}
