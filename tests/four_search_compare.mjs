// The page's Vier gewinnt search against its C++ build: both search every position of a table to
// the end with the same random numbers, and must agree on the column, the ranking with every
// score, the depth reached, the node count and whether the level erred.
//
//   node four_search_compare.mjs FOUR_BENCH POSITIONS
import { execFileSync } from 'node:child_process'
import { readTable, tableLines } from '../bench/four_driver.mjs'

const [binary, positions] = process.argv.slice(2)
if (!binary || !positions) {
  console.error('usage: node four_search_compare.mjs FOUR_BENCH POSITIONS')
  process.exit(2)
}
const native = execFileSync(binary, ['table', positions], { encoding: 'utf8' }).trimEnd().split('\n')
const page = await tableLines(positions)
const table = readTable(positions)

let differ = 0
if (native.length !== table.length || page.length !== table.length) {
  console.error(`lines: ${table.length} positions, ${native.length} from C++, ${page.length} from the page`)
  differ++
}
for (let i = 0; i < table.length; i++) {
  if (native[i] === page[i]) continue
  differ++
  console.error(`position ${i + 1}: ${table[i].state.felder.join('')}\n  C++:  ${native[i]}\n  page: ${page[i]}`)
}
const nodes = page.reduce((sum, line) => sum + Number(/nodes=(\d+)/.exec(line)?.[1] ?? 0), 0)
console.log(`${table.length} positions, ${nodes} nodes: ${differ === 0 ? 'the same' : `${differ} differ`}`)
process.exit(differ === 0 ? 0 : 1)
