// Laying a Minen field, as the first tap of a field does on the page's main thread: up to 60
// layouts, each played by the logic solver. Times over 1000 seeds, and how often the generator
// had to fall back to flags laid in advance.
import { performance } from 'node:perf_hooks'
import { importPageModule, spread } from './ts_module.mjs'

// The tests' own seeded source, so the bench draws the very numbers the tests do.
const { seeded } = await importPageModule('src/testing/seeded.ts')

const { freshField, openCell } = await importPageModule('src/games/mines/field.ts')

// Warm the code up first, as a page that has run a while would be.
for (let seed = 1; seed <= 200; seed++) openCell(freshField(), seed % 64, seeded(seed + 100000))

const times = []
let withFlags = 0
for (let seed = 1; seed <= 1000; seed++) {
  const first = (seed * 37) % 64
  const random = seeded(seed)
  const start = performance.now()
  const state = openCell(freshField(), first, random)
  times.push(performance.now() - start)
  if (state.felder.some((cell) => cell.fahne)) withFlags += 1
}
const { min, median, p95, max } = spread(times)
const ms = (value) => `${value.toFixed(3)} ms`
console.log('== Minen: laying a field at the first tap (1000 seeds)')
console.log(`min ${ms(min)}  median ${ms(median)}  p95 ${ms(p95)}  max ${ms(max)}`)
console.log(`fields that needed flags in advance: ${withFlags} of 1000`)
