// The page's Vier gewinnt search in node, driven by the position tables that the C++ build reads
// too (bench/four_bench.cpp describes their lines), printing the same result lines:
//
//   node four_driver.mjs table FILE         every position searched to the end
//   node four_driver.mjs speed FILE BUDGET  every position searched within BUDGET milliseconds
//   node four_driver.mjs nps FILE ROUNDS     the whole table searched to the end ROUNDS times
import { readFileSync } from 'node:fs'
import { importPageModule } from './ts_module.mjs'

const CELL = { '.': 0, x: 1, o: 2 }

export function readTable(path) {
  return readFileSync(path, 'utf8')
    .split('\n')
    .filter((line) => line.trim() !== '' && !line.startsWith('#'))
    .map((line) => {
      const [cells, amZug, ende, stufe, randoms] = line.trim().split(/\s+/)
      if (cells.length !== 42 || randoms === undefined) throw new Error(`bad position line: ${line}`)
      return {
        state: { felder: [...cells].map((c) => CELL[c] ?? 0), amZug: Number(amZug), ende: Number(ende) },
        stufe,
        randoms: randoms === '-' ? [] : randoms.split(',').map(Number),
      }
    })
}

function scripted(numbers) {
  let next = 0
  return () => {
    if (next >= numbers.length) throw new Error('the line has too few random numbers')
    return numbers[next++]
  }
}

export async function loadSearch() {
  return (await importPageModule('src/games/four/FourOpponent.ts')).searchFour
}

/** The result line of a search, as four_bench prints it. */
export function resultLine(result) {
  const ranking = result.ranking.map((c) => `${c.spalte}:${c.wert}`).join(',')
  return `col=${result.column ?? -1} depth=${result.depth} nodes=${result.nodes} erred=${result.erred ? 1 : 0} ranking=${ranking}`
}

export async function tableLines(path) {
  const searchFour = await loadSearch()
  return readTable(path).map(({ state, stufe, randoms }) =>
    resultLine(searchFour(state, stufe, scripted(randoms), 1e15, () => performance.now())),
  )
}

export async function speedLines(path, budget) {
  const searchFour = await loadSearch()
  return readTable(path).map(({ state, stufe, randoms }) => {
    const start = performance.now()
    const result = searchFour(state, stufe, scripted(randoms), budget, () => performance.now())
    const took = performance.now() - start
    return `depth=${result.depth} nodes=${result.nodes} ms=${took.toFixed(1)}`
  })
}

/**
 * A function that searches the whole table to the end once and answers the result line of that
 * round, "nodes=N cpu_ms=T" in processor time; the table is searched once first to warm up.
 */
export async function npsRound(path) {
  const searchFour = await loadSearch()
  const table = readTable(path)
  const round = () =>
    table.reduce((sum, { state, stufe, randoms }) => sum + searchFour(state, stufe, scripted(randoms), 1e15, () => performance.now()).nodes, 0)
  round()
  return () => {
    const start = process.cpuUsage()
    const nodes = round()
    const used = process.cpuUsage(start)
    return `nodes=${nodes} cpu_ms=${((used.user + used.system) / 1000).toFixed(1)}`
  }
}

/** Nodes and processor milliseconds of ROUNDS searches of the whole table (after one round to warm up). */
export async function npsLine(path, rounds) {
  const measure = await npsRound(path)
  let nodes = 0
  let cpu = 0
  for (let i = 0; i < rounds; i++) {
    const line = measure()
    nodes += Number(/nodes=(\d+)/.exec(line)[1])
    cpu += Number(/cpu_ms=([\d.]+)/.exec(line)[1])
  }
  return `nodes=${nodes} cpu_ms=${cpu.toFixed(1)}`
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [mode, path, budget] = process.argv.slice(2)
  const lines =
    mode === 'table'
      ? await tableLines(path)
      : mode === 'nps'
        ? [await npsLine(path, Number(budget))]
        : await speedLines(path, Number(budget))
  for (const line of lines) console.log(line)
}
