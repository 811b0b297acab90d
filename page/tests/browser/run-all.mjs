// Runs every browser test file of this folder (*.test.mjs) one after another, each in its own
// node process, and fails when one of them fails.
import { spawnSync } from 'node:child_process'
import { readdirSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

const here = dirname(fileURLToPath(import.meta.url))
const only = process.argv.slice(2)
const files = readdirSync(here)
  .filter((name) => name.endsWith('.test.mjs'))
  .filter((name) => only.length === 0 || only.some((part) => name.includes(part)))
  .sort()
let failed = 0
for (const name of files) {
  const run = spawnSync(process.execPath, [join(here, name)], { stdio: 'inherit' })
  if (run.status !== 0) {
    failed += 1
    console.error(`browser test ${name} failed (status ${run.status ?? run.signal})`)
  }
}
process.exit(failed === 0 ? 0 : 1)
