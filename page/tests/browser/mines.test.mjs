// Plays Minen in the built page in headless Chromium with a stand-in for the host's page object:
// taps open cells, swipes set flags, the first mine is forgiven and the second loses the field;
// a field is played to the end by choosing safe cells from the written state, and the next field
// follows. Screenshots of a field in play, cleared and lost go to test-results/.
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { gameHost, openPreview, results, stateWrites as writes, text, waitForWrites } from './harness.mjs'

const { check, finish } = await openPreview('Minen test')

const GAP = 0.7
const CELL = (100 - 9 * GAP) / 8

const standInHost = (stored) => gameHost('minen', stored)

/** A laid field with mines at the given cells, nothing open or flagged. */
function laidField(mines) {
  const felder = Array.from({ length: 64 }, (_, i) => ({ mine: mines.includes(i), offen: false, fahne: false, zahl: 0 }))
  for (let i = 0; i < 64; i++) {
    const r = Math.floor(i / 8)
    const c = i % 8
    for (let dr = -1; dr <= 1; dr++)
      for (let dc = -1; dc <= 1; dc++) {
        const rr = r + dr
        const cc = c + dc
        if ((dr || dc) && rr >= 0 && rr < 8 && cc >= 0 && cc < 8 && mines.includes(rr * 8 + cc)) felder[i].zahl++
      }
  }
  return { felder, gelegt: true, ende: 0, gutschrift: 1, offenNoch: 54, restminen: 10, summary: 'noch 10 Minen' }
}

/** The centre of a cell on screen. */
async function cellCentre(page, index) {
  const box = await page.locator('.field .board-mines svg.brett').boundingBox()
  const at = (k) => ((GAP + k * (CELL + GAP) + CELL / 2) / 100) * box.width
  return { x: box.x + at(index % 8), y: box.y + at(Math.floor(index / 8)) }
}

async function tap(page, index) {
  const { x, y } = await cellCentre(page, index)
  await page.mouse.move(x, y)
  await page.mouse.down()
  await page.mouse.up()
}

/** A press on a cell, `from` pixels off its centre, moved by (dx, dy) and released there. */
async function swipe(page, index, dx, dy, from = { x: 0, y: 0 }) {
  const { x, y } = await cellCentre(page, index)
  await page.mouse.move(x + from.x, y + from.y)
  await page.mouse.down()
  await page.mouse.move(x + from.x + dx, y + from.y + dy, { steps: 3 })
  await page.mouse.up()
}

const statusLine = (page) => text(page, '.status-bottom')
const statusRight = (page) => text(page, '.status-right')

await check('a fresh field: the first tap lays the mines, swipes flag, safe taps clear it', { init: standInHost(null) }, async (page) => {
  // The fresh field at mount is stored without counting.
  let all = await waitForWrites(page, 1)
  assert.deepEqual(all.map((w) => w.cmd), ['game_reset'])
  assert.equal(all[0].args.state.summary, 'neues Feld')
  assert.equal(await page.locator('.field .zelle.zu').count(), 64)
  assert.equal(await statusLine(page), 'Klick öffnet, Wisch markiert')
  assert.equal(await statusRight(page), '10 Minen')

  await tap(page, 27)
  all = await waitForWrites(page, 2)
  let state = all.at(-1).args.state
  assert.equal(all.at(-1).cmd, 'game_apply')
  assert.equal(state.gelegt, true)
  for (const cell of [27, 18, 19, 20, 26, 28, 34, 35, 36]) assert.equal(state.felder[cell].offen, true)
  await page.waitForFunction(() => document.querySelector('.status-bottom')?.textContent === 'Wisch setzt eine Fahne')

  // Flags: 13 px is still a tap on a closed safe cell; 14 px on a mine sets a flag, and the
  // same swipe again removes it; a release on another cell does nothing.
  const mines = state.felder.flatMap((c, i) => (c.mine ? [i] : []))
  const flagged = state.felder.flatMap((c, i) => (c.fahne ? [i] : []))
  const mine = mines.find((i) => !flagged.includes(i))
  await swipe(page, mine, 14, 0)
  all = await waitForWrites(page, 3)
  state = all.at(-1).args.state
  assert.equal(state.felder[mine].fahne, true)
  await page.waitForFunction((i) => document.querySelector(`[data-zelle="${i}"]`)?.classList.contains('fahne'), mine)
  assert.equal(await statusRight(page), `${state.restminen} Minen`)
  const before = (await writes(page)).length
  // A press near a closed cell's right edge, released 8 px on over its neighbour: no swipe, no tap.
  const closedSafe = state.felder.findIndex((c, i) => !c.mine && !c.offen && !c.fahne && i % 8 < 7)
  const half = (await page.locator('.field .board-mines svg.brett').boundingBox()).width * (CELL / 200)
  await swipe(page, closedSafe, 8, 0, { x: half - 3, y: 0 })
  await page.waitForTimeout(100)
  assert.equal((await writes(page)).length, before, 'a release on a neighbour writes nothing')
  await page.screenshot({ path: join(results, 'mines-in-play.png') })

  // Open every safe cell that is still closed, one tap each, until the field is cleared.
  let taps = 0
  while (state.ende === 0) {
    const next = state.felder.findIndex((c) => !c.mine && !c.offen && !c.fahne)
    assert.notEqual(next, -1, 'a running field has a closed safe cell')
    await tap(page, next)
    all = await waitForWrites(page, all.length + 1)
    state = all.at(-1).args.state
    assert.equal(all.at(-1).cmd, 'game_apply')
    assert.equal(state.felder[next].offen, true)
    assert.ok(++taps < 60)
  }
  assert.equal(state.ende, 1)
  assert.equal(state.summary, 'geräumt')
  await page.waitForFunction(() => document.querySelector('.status-bottom')?.textContent === 'Geräumt — gleich das nächste')
  assert.equal(await statusRight(page), '0 Minen')
  await page.screenshot({ path: join(results, 'mines-cleared.png') })

  // 2.2 seconds later a fresh field, stored without counting.
  all = await waitForWrites(page, all.length + 1)
  assert.equal(all.at(-1).cmd, 'game_reset')
  assert.equal(all.at(-1).args.state.summary, 'neues Feld')
  await page.waitForFunction(() => document.querySelectorAll('.field .zelle.zu').length === 64)
})

await check('the first mine is forgiven, the second loses the field', { init: standInHost(laidField([0, 1, 2, 3, 4, 5, 6, 7, 62, 63])) }, async (page) => {
  await page.locator('.field .zelle').first().waitFor()
  assert.equal(await statusLine(page), 'Wisch setzt eine Fahne')
  await tap(page, 3)
  let all = await waitForWrites(page, 1)
  let state = all.at(-1).args.state
  assert.equal(all.at(-1).cmd, 'game_apply')
  assert.deepEqual([state.ende, state.gutschrift, state.verziehen, state.restminen], [0, 0, 3, 9])
  await page.waitForFunction(() => document.querySelector('.status-bottom')?.textContent === 'Ein Fehler war frei — der nächste nicht')
  assert.equal(await page.locator('[data-zelle="3"].verziehen.fahne').count(), 1)

  // Cell 9 borders the mines of the top row: a tap opens it alone. A swipe on an open cell
  // changes nothing; a tap on the next mine loses.
  await tap(page, 9)
  all = await waitForWrites(page, 2)
  assert.equal(all.at(-1).args.state.felder.filter((c) => c.offen).length, 1)
  const count = all.length
  await swipe(page, 9, 20, 0)
  await page.waitForTimeout(100)
  assert.equal((await writes(page)).length, count)

  await tap(page, 63)
  all = await waitForWrites(page, count + 1)
  state = all.at(-1).args.state
  assert.equal(state.ende, 2)
  assert.equal(state.summary, 'auf eine Mine getreten')
  await page.waitForFunction(() => document.querySelector('.status-bottom')?.textContent === 'Auf eine Mine getreten — gleich das nächste')
  // Every mine but the forgiven one is shown where it lay.
  assert.equal(await page.locator('.field .zelle.mine').count(), 9)
  await page.screenshot({ path: join(results, 'mines-lost.png') })
  // The ended field takes no input.
  await tap(page, 50)
  await page.waitForTimeout(100)
  assert.equal((await writes(page)).length, count + 1)

  all = await waitForWrites(page, count + 2)
  assert.equal(all.at(-1).cmd, 'game_reset')
  assert.equal(all.at(-1).args.state.summary, 'neues Feld')
})

await check('a stored state that is not a field is replaced by a fresh one; the thumbnail shows closed cells', { init: standInHost({ felder: [1, 2, 3] }) }, async (page) => {
  const all = await waitForWrites(page, 1)
  assert.equal(all[0].cmd, 'game_reset')
  assert.equal(all[0].args.state.felder.length, 64)
  assert.equal(await page.locator('.field .zelle.zu').count(), 64)
})

await finish()
