// The chess worker's answer time at each level, in headless Chromium: the built page's own
// "engine.worker" asked about the ten middlegames of chess_positions.json, one question at a time.
import { readFileSync, readdirSync } from 'node:fs'
import { createServer } from 'node:http'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { createRequire } from 'node:module'

const here = dirname(fileURLToPath(import.meta.url))
const pageDir = join(here, '..', 'page')
const require = createRequire(join(pageDir, 'package.json'))
const { chromium } = require('playwright-core')
const dist = join(pageDir, 'dist', 'assets')
const workerFile = readdirSync(dist).find((name) => name.startsWith('engine.worker') && name.endsWith('.js'))
if (!workerFile) {
  console.log('build the page first: cd page && npm run build')
  process.exit(1)
}
const positions = JSON.parse(readFileSync(join(here, 'chess_positions.json'), 'utf8'))

const server = createServer((request, response) => {
  if (request.url === '/') {
    response.writeHead(200, { 'Content-Type': 'text/html' }).end('<!doctype html><title>bench</title>')
    return
  }
  const name = request.url.slice(1)
  if (name !== workerFile) return response.writeHead(404).end()
  response.writeHead(200, { 'Content-Type': 'text/javascript' }).end(readFileSync(join(dist, name)))
})
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
const browser = await chromium.launch({
  executablePath: process.env.LT_CHROMIUM ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu'],
})
const page = await browser.newPage()
await page.goto(`http://127.0.0.1:${server.address().port}/`)
const figures = await page.evaluate(
  async ({ file, fens }) => {
    const worker = new Worker(`/${file}`, { type: 'module' })
    let nr = 0
    const ask = (frage) =>
      new Promise((resolve) => {
        const mine = ++nr
        const start = performance.now()
        worker.onmessage = (event) => {
          if (event.data.nr === mine) resolve({ ms: performance.now() - start, antwort: event.data.antwort })
        }
        worker.postMessage({ nr: mine, frage })
      })
    await ask({ fen: fens[0], level: 'mittel' }) // the first question loads and compiles the search
    const out = {}
    for (const level of ['leicht', 'mittel', 'schwer']) {
      out[level] = []
      for (const fen of fens) out[level].push((await ask({ fen, level })).ms)
    }
    worker.terminate()
    return out
  },
  { file: workerFile, fens: positions },
)
console.log('== chess worker in Chromium: answer time per question (ten middlegames)')
for (const [level, times] of Object.entries(figures)) {
  const sorted = [...times].sort((a, b) => a - b)
  const median = (sorted[4] + sorted[5]) / 2
  console.log(
    `${level.padEnd(8)} median ${median.toFixed(0)} ms, min ${sorted[0].toFixed(0)} ms, max ${sorted[9].toFixed(0)} ms`,
  )
}
await browser.close()
server.close()
