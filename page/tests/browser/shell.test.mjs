// The page shell inside a panel, with a stand-in of the host's injected object: what the page
// asks of the host and how it follows the host's window states.
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { attr, hostStandIn, openPreview, results, text } from './harness.mjs'

const { check, finish } = await openPreview('shell test')

const baseState = {
  sessionId: 's-1',
  reason: 'working',
  openedAt: 1_700_000_000_000,
  turnsToday: 2,
  openedToday: 3,
  longestTurnSec: 0,
  shortestTurnSec: 0,
  keysReady: true,
  game: '2048',
  onboarding: false,
}

// The host answering window_state with `state` and game_load_all with `all`.
const host = ({ state = baseState, all = {} } = {}) =>
  hostStandIn({ window_state: state, game_load_all: all })

const calls = (page, cmd) =>
  page.evaluate((name) => window.__calls.filter((c) => c.cmd === name).map((c) => c.args), cmd)

async function sendState(page, state) {
  await page.waitForFunction(() =>
    window.__calls.some((c) => c.cmd === 'plugin:event|listen' && c.args.event === 'trell://state'),
  )
  await page.evaluate((s) => window.__lumatrellis.deliver('trell://state', s), state)
}

await check('asks for its state, listens to it, then says it is ready', { init: host() }, async (page) => {
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'plugin:event|ready'))
  const order = await page.evaluate(() =>
    window.__calls.map((c) => (c.cmd === 'plugin:event|listen' ? `listen ${c.args.event}` : c.cmd)),
  )
  assert.ok(order.includes('window_state'))
  assert.ok(order.indexOf('plugin:event|ready') > order.indexOf('listen trell://state'))
  assert.equal(order.filter((c) => c === 'plugin:event|ready').length, 1)
  // Never the preview: the host's game is loaded from the host.
  assert.ok(order.includes('game_load'))
})

await check('says once that it has drawn, after its game drew its board', { init: host() }, async (page) => {
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'plugin:window|drawn'))
  assert.ok((await page.locator('.field > *').count()) > 0)
  const order = await page.evaluate(() => window.__calls.map((c) => c.cmd))
  assert.ok(order.indexOf('plugin:window|drawn') > order.indexOf('game_load'))
  await page.waitForTimeout(300)
  assert.equal((await calls(page, 'plugin:window|drawn')).length, 1)
})

await check('no session: demo labels, no game, no picker; close still works', {
  init: host({ state: null }),
}, async (page) => {
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'plugin:event|ready'))
  assert.equal(await text(page, '.status-top'), 'Claude arbeitet')
  assert.equal(await page.locator('.field > *').count(), 0)
  await page.getByRole('button', { name: 'Spiel auswählen' }).click()
  assert.equal(await page.locator('.picker').count(), 0)
  await page.getByRole('button', { name: 'Fenster schließen' }).click()
  assert.deepEqual(await calls(page, 'dismiss'), [{}])
})

await check('a press on the wordmark drags by screen steps and the last one at the release, one on a button does not', {
  init: host(),
}, async (page) => {
  const mark = await page.locator('.wordmark').boundingBox()
  await page.mouse.move(mark.x + 5, mark.y + 5)
  await page.mouse.down()
  await page.mouse.move(mark.x + 15, mark.y + 5)
  await page.mouse.move(mark.x + 15, mark.y + 5)
  await page.mouse.move(mark.x + 12, mark.y + 9)
  await page.mouse.up()
  await page.mouse.move(mark.x + 40, mark.y + 40)
  assert.deepEqual(await calls(page, 'drag_by'), [
    { dx: 10, dy: 0 },
    { dx: -3, dy: 4 },
    { dx: 0, dy: 0 },
  ])

  const close = await page.getByRole('button', { name: 'Fenster schließen' }).boundingBox()
  await page.mouse.move(close.x + 5, close.y + 5)
  await page.mouse.down()
  await page.mouse.move(close.x - 30, close.y + 20)
  await page.mouse.up()
  assert.equal((await calls(page, 'drag_by')).length, 3)
})

await check('picker: tiles, summaries, today tile; a tile click switches through the host', {
  init: host({ state: { ...baseState, longestTurnSec: 3700 }, all: { '2048': { summary: '' } } }),
}, async (page) => {
  await page.getByRole('button', { name: 'Spiel auswählen' }).click()
  await page.locator('.ptile-heute').waitFor()
  assert.equal(await text(page, '.ptile[data-cur="true"] .pstand'), 'neu')
  assert.deepEqual(await page.locator('.ptile-heute > div').allInnerTexts(), [
    'HEUTE',
    '2.',
    'Turn',
    '3× aufgegangen',
    '61:40 · —',
  ])
  assert.equal(await attr(page, '.ptile[data-cur="true"]', 'title'), 'Kacheln schieben, gleiche verschmelzen.')
  const loadsBefore = (await calls(page, 'game_load')).length
  await page.locator('.ptile[data-cur="true"]').click()
  assert.equal(await page.locator('.picker').count(), 0)
  assert.deepEqual(await calls(page, 'game_switch'), [{ id: '2048' }])
  // The game is mounted again and loads its state anew.
  await page.waitForFunction((n) => window.__calls.filter((c) => c.cmd === 'game_load').length > n, loadsBefore)
})

await check('a new opening time closes the picker; the same one does not', { init: host() }, async (page) => {
  await page.getByRole('button', { name: 'Spiel auswählen' }).click()
  await page.locator('.picker').waitFor()
  await sendState(page, { ...baseState, reason: 'lastAction' })
  assert.equal(await page.locator('.picker').count(), 1)
  assert.equal(await attr(page, '.titlebar .dot', 'data-hollow'), 'true')
  await sendState(page, { ...baseState, openedAt: baseState.openedAt + 60_000 })
  await page.locator('.picker').waitFor({ state: 'detached' })
  assert.equal(await text(page, '.status-top'), 'Claude arbeitet')
})

await check('the welcome screen tells the host and stays until the host says it is done', {
  init: host({ state: { ...baseState, onboarding: true } }),
}, async (page) => {
  await page.locator('.willkommen').waitFor()
  await page.getByRole('button', { name: 'Immer automatisch' }).click()
  assert.deepEqual(await calls(page, 'onboarding_done'), [{ always: true }])
  assert.equal(await page.locator('.willkommen').count(), 1)
  // The game keeps running under it.
  assert.ok((await calls(page, 'game_load')).length >= 1)
  await page.screenshot({ path: join(results, 'shell-welcome.png') })
  await sendState(page, baseState)
  await page.locator('.willkommen').waitFor({ state: 'detached' })
})

// The page state's claudeNotFound: the host's hook-up ended without finding Claude Code. The hook
// server's status answer has a key claudeMissing of its own, which the page state does not carry.
for (const [extra, says, never] of [
  [{ claudeNotFound: true }, 'Claude Code wurde nicht gefunden', 'Das Plugin ist eingerichtet'],
  [{ claudeNotFound: false, claudeMissing: true }, 'Das Plugin ist eingerichtet', 'nicht gefunden'],
]) {
  await check(`the welcome card with ${JSON.stringify(extra)} says "${says}"`, {
    init: host({ state: { ...baseState, onboarding: true, ...extra } }),
  }, async (page) => {
    await page.locator('.willkommen').waitFor()
    const card = await text(page, '.willkommen')
    assert.ok(card.includes(says), card)
    assert.ok(!card.includes(never), card)
  })
}

await check('a game the page does not have draws nothing and keeps the status texts', {
  init: host(),
}, async (page) => {
  await page.locator('.field .board').first().waitFor()
  // The board comes before its loaded state: wait for the state's summary in the status line.
  await page.waitForFunction(() => document.querySelector('.status-bottom')?.textContent?.trim())
  const line = await text(page, '.status-bottom')
  assert.notEqual(line, '')
  await sendState(page, { ...baseState, game: 'schiffe' })
  await page.locator('.field .board').first().waitFor({ state: 'detached' })
  assert.equal(await text(page, '.status-bottom'), line)
  assert.equal(await attr(page, '.status-right', 'title'), '')
})

await finish()
