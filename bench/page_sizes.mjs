// Prints the sizes of the page build per file (raw and brotli at the quality the host embeds
// with), how much of the scripts is the page's own code and how much each library, and the
// build time (type check + bundling, and bundling alone).
import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, relative } from 'node:path'
import { brotliCompressSync, constants } from 'node:zlib'

const pageDir = process.argv[2]
const runs = Number(process.env.BENCH_RUNS ?? 3)

const brotli = (bytes) =>
  brotliCompressSync(bytes, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_LGWIN]: 22 },
  }).length

function files(dir) {
  return readdirSync(dir, { recursive: true })
    .map((name) => join(dir, name))
    .filter((path) => statSync(path).isFile())
    .sort()
}

function timeBuild(args) {
  const times = []
  for (let i = 0; i < runs; i++) {
    const start = process.hrtime.bigint()
    execFileSync('npx', args, { cwd: pageDir, stdio: 'ignore' })
    times.push(Number(process.hrtime.bigint() - start) / 1e6)
  }
  times.sort((a, b) => a - b)
  return { min: times[0], median: times[Math.floor(times.length / 2)], max: times.at(-1) }
}

// Source map "mappings": which source each generated column range comes from.
const VLQ = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/'
function decodeSegment(text) {
  const values = []
  let value = 0
  let shift = 0
  for (const c of text) {
    const digit = VLQ.indexOf(c)
    value += (digit & 31) << shift
    if (digit & 32) {
      shift += 5
    } else {
      values.push(value & 1 ? -(value >>> 1) : value >>> 1)
      value = 0
      shift = 0
    }
  }
  return values
}

function bytesBySource(code, map) {
  const lines = code.split('\n')
  const counts = new Map()
  let source = 0
  map.mappings.split(';').forEach((line, index) => {
    const text = lines[index] ?? ''
    let column = 0
    const segments = line === '' ? [] : line.split(',').map(decodeSegment)
    const starts = []
    for (const segment of segments) {
      column += segment[0]
      if (segment.length >= 4) source += segment[1]
      starts.push([column, segment.length >= 4 ? source : -1])
    }
    starts.forEach(([at, src], i) => {
      const end = i + 1 < starts.length ? starts[i + 1][0] : text.length
      const name = src >= 0 ? map.sources[src] : '(bundler)'
      counts.set(name, (counts.get(name) ?? 0) + Buffer.byteLength(text.slice(at, end)))
    })
    if (starts.length === 0 || starts[0][0] > 0) {
      const head = starts.length ? starts[0][0] : text.length
      counts.set('(bundler)', (counts.get('(bundler)') ?? 0) + head)
    }
  })
  return counts
}

function owner(source) {
  const at = source.lastIndexOf('node_modules/')
  if (at < 0) return source.startsWith('(') ? source : 'own code'
  const rest = source.slice(at + 'node_modules/'.length).split('/')
  return rest[0].startsWith('@') ? `${rest[0]}/${rest[1]}` : rest[0]
}

const full = timeBuild(['npm', 'run', '--silent', 'build'])
const bundle = timeBuild(['vite', 'build', '--logLevel', 'silent'])

const dist = join(pageDir, 'dist')
console.log('page build (page/dist), as embedded into the host')
console.log('file'.padEnd(44) + 'raw B'.padStart(10) + 'brotli B'.padStart(10))
let raw = 0
let packed = 0
// The build's manifest (dist/.vite/) only tells the embedding tool what to embed.
for (const file of files(dist).filter((f) => !relative(dist, f).startsWith('.vite'))) {
  const bytes = readFileSync(file)
  raw += bytes.length
  packed += brotli(bytes)
  console.log(`/${relative(dist, file)}`.padEnd(44) + String(bytes.length).padStart(10) + String(brotli(bytes)).padStart(10))
}
console.log('total'.padEnd(44) + String(raw).padStart(10) + String(packed).padStart(10))

// A second build with source maps, into a temporary folder, to attribute the script bytes.
const mapped = mkdtempSync(join(tmpdir(), 'lt-page-map-'))
try {
  execFileSync('npx', ['vite', 'build', '--logLevel', 'silent', '--sourcemap', '--outDir', mapped, '--emptyOutDir'], { cwd: pageDir, stdio: 'ignore' })
  const owners = new Map()
  for (const file of files(mapped).filter((f) => f.endsWith('.js'))) {
    const map = JSON.parse(readFileSync(`${file}.map`, 'utf8'))
    for (const [source, bytes] of bytesBySource(readFileSync(file, 'utf8'), map)) {
      const who = owner(source)
      owners.set(who, (owners.get(who) ?? 0) + bytes)
    }
  }
  console.log('\nscript bytes by origin (minified, all scripts)')
  for (const [who, bytes] of [...owners].sort((a, b) => b[1] - a[1]))
    console.log(who.padEnd(44) + String(bytes).padStart(10))
} finally {
  rmSync(mapped, { recursive: true, force: true })
}

const fmt = ({ min, median, max }) => `min ${min.toFixed(0)} ms, median ${median.toFixed(0)} ms, max ${max.toFixed(0)} ms`
console.log(`\nbuild time over ${runs} runs`)
console.log(`type check + bundle (npm run build): ${fmt(full)}`)
console.log(`bundle only (vite build):            ${fmt(bundle)}`)

// The host's build step that embeds the page (brotli at the highest quality).
const generator = join(pageDir, '..', 'build', 'default', 'tools', 'embed_page', 'embed_page')
try {
  statSync(generator)
  const out = mkdtempSync(join(tmpdir(), 'lt-embed-'))
  const times = []
  for (let i = 0; i < runs; i++) {
    rmSync(join(out, 'config.cpp'), { force: true })
    const start = process.hrtime.bigint()
    execFileSync(generator, [dist, join(pageDir, '..', 'config'), join(out, 'config.cpp')])
    times.push(Number(process.hrtime.bigint() - start) / 1e6)
  }
  const generated = statSync(join(out, 'config.cpp')).size
  rmSync(out, { recursive: true, force: true })
  times.sort((a, b) => a - b)
  console.log(`embed page into C++ (embed_page):     ${fmt({ min: times[0], median: times[Math.floor(times.length / 2)], max: times.at(-1) })}, ${generated} B of source`)
} catch {
  console.log('embed page into C++: build/default not built (make build)')
}
