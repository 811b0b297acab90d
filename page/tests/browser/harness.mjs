// What every browser test of the page shares: the built page (dist/) served with the
// application's content security policy and its script hashes, headless Debian Chromium, and a
// small runner that gives each check a fresh browser context and collects console errors, so an
// inline script or a blocked worker shows up as a failure. Screenshots go to test-results/.
import assert from 'node:assert/strict'
import { createHash } from 'node:crypto'
import { mkdirSync, readFileSync, readdirSync, existsSync, statSync } from 'node:fs'
import { createServer } from 'node:http'
import { dirname, extname, join, normalize } from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'

const here = dirname(fileURLToPath(import.meta.url))
const pageDir = join(here, '..', '..')
const dist = join(pageDir, 'dist')
export const results = join(pageDir, 'test-results')
const chromiumPath = process.env.LT_CHROMIUM ?? '/usr/bin/chromium'

export const b64 = (value) => Buffer.from(JSON.stringify(value), 'utf8').toString('base64')

export async function openPreview(label) {
  if (!existsSync(join(dist, 'index.html'))) {
    console.error(`${label}: page/dist is missing — run \`npm run build\` first`)
    process.exit(1)
  }
  mkdirSync(results, { recursive: true })

  // The policy the host sends with index.html: the configured one plus a script-src with 'self'
  // and the hash of every script asset.
  const config = JSON.parse(readFileSync(join(pageDir, '..', 'config', 'app.json'), 'utf8'))
  const scriptHashes = readdirSync(join(dist, 'assets'))
    .filter((name) => name.endsWith('.js'))
    .map((name) => {
      const digest = createHash('sha256')
        .update(readFileSync(join(dist, 'assets', name)))
        .digest('base64')
      return `'sha256-${digest}'`
    })
  const policy = `${config.contentSecurityPolicy}; script-src 'self' ${scriptHashes.join(' ')}`

  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png' }
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname))
    if (path === '/favicon.ico') {
      response.writeHead(204).end()
      return
    }
    const file = join(dist, path === '/' ? 'index.html' : path)
    if (!file.startsWith(dist) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end()
      return
    }
    const headers = {
      'Content-Type': types[extname(file)] ?? 'application/octet-stream',
      'X-Content-Type-Options': 'nosniff',
    }
    if (extname(file) === '.html') headers['Content-Security-Policy'] = policy
    response.writeHead(200, headers).end(readFileSync(file))
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const origin = `http://127.0.0.1:${server.address().port}`

  const browser = await chromium.launch({
    executablePath: chromiumPath,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  })

  let passed = 0
  let failed = 0

  // `init` runs in the page before any of its scripts (for stand-ins of the host or of Math.random).
  async function check(
    name,
    { query = '', width = 384, height = 480, reducedMotion = 'no-preference', init } = {},
    body,
  ) {
    const context = await browser.newContext({ viewport: { width, height }, reducedMotion })
    if (init) await context.addInitScript(init)
    const page = await context.newPage()
    const problems = []
    page.on('console', (message) => {
      if (message.type() === 'error') problems.push(message.text())
    })
    page.on('pageerror', (error) => problems.push(String(error)))
    try {
      await page.goto(`${origin}/index.html${query}`)
      await page.locator('.titlebar').waitFor()
      await body(page)
      assert.deepEqual(problems, [], 'console errors')
      passed++
      console.log(`ok   ${name}`)
    } catch (error) {
      failed++
      console.log(
        `FAIL ${name}\n     ${String(error.stack ?? error)
          .split('\n')
          .slice(0, 6)
          .join('\n     ')}`,
      )
      await page.screenshot({ path: join(results, `failed-${name.replace(/\W+/g, '-')}.png`) }).catch(() => {})
    } finally {
      await context.close()
    }
  }

  async function finish() {
    await browser.close()
    server.close()
    console.log(`${passed} passed, ${failed} failed`)
    process.exit(failed === 0 ? 0 : 1)
  }

  return { check, finish }
}

export const text = (page, selector) => page.locator(selector).first().innerText()
export const attr = (page, selector, name) => page.locator(selector).first().getAttribute(name)

// A stand-in for the object the host injects into a panel page (docs/page-bridge.md), as an
// init script: `answers` maps command names to their JSON answers (any other command answers
// null, a subscription its handler id); every command is recorded in window.__calls and
// deliver() calls the handlers like the host's script does.
export function hostStandIn(answers) {
  return `
    window.__calls = [];
    const answers = ${JSON.stringify(answers)};
    const handlers = new Map();
    window.__lumatrellis = {
      label: 'trell-1',
      handlers,
      invoke(cmd, args) {
        window.__calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
        if (cmd === 'plugin:event|listen') return Promise.resolve(args.handler);
        return Promise.resolve(cmd in answers ? answers[cmd] : null);
      },
      deliver(event, payload) {
        for (const [id, handler] of handlers.get(event) ?? []) handler({ event, id, payload });
      },
    };`
}

// The state writes (game_apply, game_reset) the page has sent the stand-in host so far.
export const stateWrites = (page) =>
  page.evaluate(() => window.__calls.filter((c) => c.cmd === 'game_apply' || c.cmd === 'game_reset'))

// Waits until the page has sent `count` state writes, then gives them as `read` reads them.
export async function waitForWrites(page, count, { timeout = 15000, read = stateWrites } = {}) {
  await page.waitForFunction(
    (n) => window.__calls.filter((c) => c.cmd === 'game_apply' || c.cmd === 'game_reset').length >= n,
    count,
    { timeout },
  )
  return read(page)
}

// The host of a panel that shows `game`: window_state names it (`windowState` keys replace the
// defaults) and game_load answers `stored` for it, or null when `stored` is null.
export function gameHost(game, stored, windowState = {}) {
  return hostStandIn({
    window_state: {
      sessionId: 's1',
      reason: 'working',
      openedAt: Date.now(),
      turnsToday: 1,
      openedToday: 1,
      longestTurnSec: 0,
      shortestTurnSec: 0,
      keysReady: true,
      game,
      onboarding: false,
      ...windowState,
    },
    game_load: stored === null ? null : { id: game, state: stored },
  })
}
