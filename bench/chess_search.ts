// Chess opponent figures on ten middlegames: the search's time to complete depths 1 to 4 and
// the depth it reaches in its 350 ms budget, beside the plain search on the rules library's
// public operations (its first iteration, given up to ten seconds). Bundled and run by chess.sh.
// The rules library from the page's own packages (this folder has none).
import { Chess } from '../page/node_modules/chess.js/dist/esm/chess.js'
import { searchMove } from '../page/src/games/chess/opponent/ChessOpponent'
import { literalSearch } from '../page/src/games/chess/opponent/literalSearch'
import positions from './chess_positions.json'

const ms = (value: number) => (value >= 1000 ? `${(value / 1000).toFixed(1)} s` : `${value.toFixed(0)} ms`)
const pad = (text: string, width: number) => text.padStart(width)

function timed<T>(run: () => T): [T, number] {
  const start = performance.now()
  const result = run()
  return [result, performance.now() - start]
}

// Warm the engine up once so the first position does not pay for compilation.
searchMove(new Chess(positions[0]), { budget: Infinity, maxDepth: 3 })

console.log('== chess opponent: ten middlegames (times to complete each depth, no time limit)')
console.log(`${'position'.padEnd(10)}${pad('d1', 9)}${pad('d2', 9)}${pad('d3', 9)}${pad('d4', 9)}${pad('in 350 ms', 11)}${pad('plain d1', 11)}${pad('plain 350', 11)}${pad('same d1', 9)}`)
const reached: number[] = []
for (const [i, fen] of positions.entries()) {
  const times = [1, 2, 3, 4].map((depth) => timed(() => searchMove(new Chess(fen), { budget: Infinity, maxDepth: depth }))[1])
  const budgeted = searchMove(new Chess(fen))
  reached.push(budgeted.depth)
  const fixed = () => 0.5
  const fast1 = searchMove(new Chess(fen), { random: fixed, budget: Infinity, maxDepth: 1 })
  const [plain1, plainTime] = timed(() => literalSearch(new Chess(fen), { random: fixed, budget: 10_000, maxDepth: 1 }))
  const plainBudgeted = literalSearch(new Chess(fen), { random: Math.random })
  const same = plain1.depth === 1 ? (plain1.move?.san === fast1.move?.san ? 'yes' : 'NO') : '—'
  console.log(
    `${`#${i + 1}`.padEnd(10)}${times.map((t) => pad(ms(t), 9)).join('')}${pad(`depth ${budgeted.depth}`, 11)}` +
      `${pad(plain1.depth === 1 ? ms(plainTime) : '> 10 s', 11)}${pad(`depth ${plainBudgeted.depth}`, 11)}${pad(same, 9)}`,
  )
}
const counts = [0, 1, 2, 3, 4].map((d) => reached.filter((r) => r === d).length)
console.log(`depth reached within 350 ms: ${counts.map((n, d) => `${d}: ${n}×`).join(', ')}`)
