// Vier gewinnt opponent figures: nodes per second of the page's search in node beside its C++
// build (bench/four_search.hpp) on the same positions searched to the end, counted in processor
// time; then the depth each reaches within the computer's time of 300 ms on the positions of one
// game. The machine is shared, and other work slows either side for a while (caches, memory), so
// the two sides take turns round by round and each side's median round is compared.
//
//   node four.mjs FOUR_BENCH
import { execFileSync } from 'node:child_process'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { npsRound, readTable, speedLines } from './four_driver.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const binary = process.argv[2]
const positions = join(here, '..', 'tests', 'four_search_positions.txt')
const openings = join(here, 'four_openings.txt')
const rounds = Number(process.env.BENCH_ROUNDS ?? 9)
const budget = 300

const field = (line, name) => Number(new RegExp(`${name}=([\\d.]+)`).exec(line)[1])
const native = (...args) => execFileSync(binary, args, { encoding: 'utf8' }).trimEnd().split('\n')

const rate = (line) => field(line, 'nodes') / field(line, 'cpu_ms') / 1000
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]
const measurePage = await npsRound(positions)
native('nps', positions, '1') // warms the C++ side's caches as the page's round did
const pageRates = []
const cppRates = []
for (let i = 0; i < rounds; i++) {
  pageRates.push(rate(measurePage()))
  cppRates.push(rate(native('nps', positions, '1')[0]))
}
const page = median(pageRates)
const cpp = median(cppRates)
const spread = (values) => `${Math.min(...values).toFixed(1)}–${Math.max(...values).toFixed(1)} M`
console.log(`== Vier gewinnt search, ${readTable(positions).length} positions searched to the end, ${rounds} rounds each, taking turns`)
console.log(`nodes per second (processor time, median round): page in node ${page.toFixed(1)} M, C++ ${cpp.toFixed(1)} M, page/C++ ${(page / cpp).toFixed(2)}`)
console.log(`rounds ranged: page ${spread(pageRates)}, C++ ${spread(cppRates)}`)

console.log(`== depth reached within ${budget} ms (wall clock), the positions of one game`)
console.log('discs  depth page  depth C++  nodes page  nodes C++')
const pageRuns = await speedLines(openings, budget)
const cppRuns = native('speed', openings, String(budget))
readTable(openings).forEach(({ state }, i) => {
  const discs = state.felder.filter((v) => v !== 0).length
  const cells = [discs, field(pageRuns[i], 'depth'), field(cppRuns[i], 'depth'), field(pageRuns[i], 'nodes'), field(cppRuns[i], 'nodes')]
  console.log(cells.map((v, k) => String(v).padStart(k === 0 ? 5 : 11)).join(''))
})
