// Plays Ausfahrt in the built page in headless Chromium: bars dragged by whole cells in the
// browser preview and, with a stand-in for the host's page object, the writes the game sends
// (slides with game_apply, undo and the next puzzle with game_reset); the fixed puzzle is solved
// move by move and the next one follows. Screenshots of the board go to test-results/.
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { b64, gameHost, openPreview, results, stateWrites as writes, text, waitForWrites } from './harness.mjs'

const { check, finish } = await openPreview('Ausfahrt test')

const C = 100 / 6
const INSET = 0.12 * C

const bar = (id, reihe, spalte, laenge, waagerecht, ich = false) => ({ reihe, spalte, laenge, waagerecht, ich, id })

/**
 * The fixed puzzle (bar ids; "." free):
 *
 *     . . . 5 . 3
 *     . . . 5 2 3
 *     1 1 4 5 2 3
 *     8 . 4 7 7 7
 *     8 . 6 6 6 .
 *     8 . 9 9 9 .
 */
const FALLBACK = {
  balken: [
    bar(1, 2, 0, 2, true, true),
    bar(2, 1, 4, 2, false),
    bar(3, 0, 5, 3, false),
    bar(4, 2, 2, 2, false),
    bar(5, 0, 3, 3, false),
    bar(6, 4, 2, 3, true),
    bar(7, 3, 3, 3, true),
    bar(8, 3, 0, 3, false),
    bar(9, 5, 2, 3, true),
  ],
  minimum: 10,
  zuege: 0,
  fertig: false,
  verlauf: [],
  summary: 'Zug 0 · mindestens 10',
}
// Its ten moves to the exit: bar id and cells (negative: left or up).
const SOLUTION = [
  [2, -1],
  [4, -2],
  [1, 1],
  [8, -3],
  [6, -2],
  [7, -3],
  [3, 3],
  [9, -2],
  [5, 3],
  [1, 3],
]

const standInHost = (stored, reason = 'working') => gameHost('ausfahrt', stored, { reason })

const preview = (state) => `?game=ausfahrt&state=${encodeURIComponent(b64(state))}`

const BOARD = '.field .board svg.brett'

/** Where the page draws each bar: id → [row, column], read back from the bar bodies. */
function barsDrawn(page) {
  return page.evaluate(
    ([selector, c, inset]) => {
      const drawn = {}
      for (const group of document.querySelectorAll(`${selector} g.balken`)) {
        const body = group.querySelector('rect.koerper')
        const x = Number(body.getAttribute('x'))
        const y = Number(body.getAttribute('y'))
        drawn[group.dataset.id] = [Math.round((y - inset) / c), Math.round((x - inset) / c)]
      }
      return drawn
    },
    [BOARD, C, INSET],
  )
}

// Drawing follows input at once, but a busy machine may take a while to get there.
async function settled(page, read, want) {
  const end = Date.now() + 5000
  let seen = await read()
  while (JSON.stringify(seen) !== JSON.stringify(want) && Date.now() < end) {
    await page.waitForTimeout(25)
    seen = await read()
  }
  return seen
}

async function expectBar(page, id, where) {
  await page.waitForTimeout(30)
  assert.deepEqual(await settled(page, async () => (await barsDrawn(page))[id], where), where, `bar ${id}`)
}

async function expectText(page, selector, want) {
  assert.equal(await settled(page, () => text(page, selector), want), want, selector)
}

async function expectUndoButtons(page, count) {
  assert.equal(await settled(page, () => page.locator('.zurueck').count(), count), count, 'undo buttons')
}

async function board(page) {
  await page.locator(BOARD).waitFor()
  const box = await page.locator(BOARD).boundingBox()
  return { ...box, cell: box.width / 6 }
}

/** The centre of a cell on screen. */
async function cellCentre(page, row, column) {
  const { x, y, cell } = await board(page)
  return { x: x + (column + 0.5) * cell, y: y + (row + 0.5) * cell }
}

/** Presses on a cell, moves the pointer by (dx, dy) cells and, unless `hold`, lets go. */
async function drag(page, [row, column], dx, dy, { button = 'left', hold = false } = {}) {
  const { cell } = await board(page)
  const { x, y } = await cellCentre(page, row, column)
  await page.mouse.move(x, y)
  await page.mouse.down({ button })
  await page.mouse.move(x + dx * cell, y + dy * cell, { steps: 4 })
  if (!hold) await page.mouse.up({ button })
}

/** Slides a bar of the current drawing by d cells along its line, and waits until it is drawn there. */
async function slide(page, id, d) {
  const [row, column] = (await barsDrawn(page))[id]
  const across = FALLBACK.balken.find((b) => b.id === id).waagerecht
  await drag(page, [row, column], across ? d : 0, across ? 0 : d)
  await expectBar(page, id, across ? [row, column + d] : [row + d, column])
}

await check('the preview draws the fixed puzzle and bars follow the pointer by whole cells', { query: preview(FALLBACK) }, async (page) => {
  await page.locator(BOARD).waitFor()
  await expectText(page, '.status-bottom', 'Den roten Balken nach rechts hinaus')
  await expectText(page, '.status-right', 'mind. 10')
  const start = Object.fromEntries(FALLBACK.balken.map((b) => [b.id, [b.reihe, b.spalte]]))
  assert.deepEqual(await barsDrawn(page), start)
  // No move yet, nothing to take back.
  await expectUndoButtons(page, 0)
  await page.screenshot({ path: join(results, 'preview-ausfahrt.png') })

  // Bar 6 has one free cell on its right. While held it jumps by whole cells, never by fractions.
  await drag(page, [4, 3], 0.3, 0, { hold: true })
  await expectBar(page, 6, [4, 2])
  const { cell } = await board(page)
  const pressed = await cellCentre(page, 4, 3)
  await page.mouse.move(pressed.x + 0.7 * cell, pressed.y)
  await expectBar(page, 6, [4, 3])
  // Far beyond its room it stays next to the wall; back near the start it goes back.
  await page.mouse.move(pressed.x + 3 * cell, pressed.y)
  await expectBar(page, 6, [4, 3])
  await page.mouse.move(pressed.x + 0.2 * cell, pressed.y)
  await expectBar(page, 6, [4, 2])
  await page.mouse.up()
  await expectText(page, '.status-bottom', 'Den roten Balken nach rechts hinaus')

  // 0.59 of a cell is not enough; 0.61 moves it one cell.
  await drag(page, [4, 3], 0.59, 0)
  await expectBar(page, 6, [4, 2])
  await expectText(page, '.status-bottom', 'Den roten Balken nach rechts hinaus')
  await drag(page, [4, 3], 0.61, 0)
  await expectBar(page, 6, [4, 3])
  await expectText(page, '.status-bottom', 'Zug 1')
  await expectUndoButtons(page, 1)
})

await check('a slide is one counted write; clamped drags, sideways pulls, empty cells and the right button', { init: standInHost(FALLBACK) }, async (page) => {
  await page.locator(BOARD).waitFor()
  await drag(page, [4, 3], 0.61, 0)
  let stored = await waitForWrites(page, 1)
  assert.equal(stored.length, 1)
  assert.equal(stored[0].cmd, 'game_apply')
  assert.equal(stored[0].args.id, 'ausfahrt')
  assert.equal(stored[0].args.state.zuege, 1)
  assert.equal(stored[0].args.state.summary, 'Zug 1 · mindestens 10')
  assert.deepEqual(stored[0].args.state.verlauf, [FALLBACK.balken])

  // Bar 4 has two free cells above it: a drag of five cells takes it there in one move.
  await drag(page, [3, 2], 0, -5)
  await expectBar(page, 4, [0, 2])
  stored = await waitForWrites(page, 2)
  assert.equal(stored[1].args.state.zuege, 2)
  await expectText(page, '.status-bottom', 'Zug 2')

  // A vertical bar does not follow a sideways pull; an empty cell and the right button start nothing.
  await drag(page, [2, 4], -0.9, 0.1)
  await drag(page, [1, 1], 1, 0)
  await drag(page, [4, 3], -1, 0, { button: 'right' })
  await page.waitForTimeout(200)
  assert.equal((await writes(page)).length, 2)
  await expectBar(page, 2, [1, 4])
  await expectBar(page, 6, [4, 3])
})

await check('undo after two moves shows the layout before the second and stores it uncounted', { init: standInHost(FALLBACK) }, async (page) => {
  await page.locator(BOARD).waitFor()
  await slide(page, 2, -1)
  await expectBar(page, 2, [0, 4])
  await slide(page, 4, -2)
  await expectBar(page, 4, [0, 2])
  await waitForWrites(page, 2)
  await page.locator('.zurueck').click()
  await expectBar(page, 4, [2, 2])
  await expectBar(page, 2, [0, 4])
  const stored = await waitForWrites(page, 3)
  assert.deepEqual(
    stored.map((w) => w.cmd),
    ['game_apply', 'game_apply', 'game_reset'],
  )
  assert.equal(stored[2].args.state.zuege, 1)
  assert.equal(stored[2].args.state.verlauf.length, 1)
  assert.equal(stored[2].args.state.summary, 'Zug 1 · mindestens 10')
  await expectText(page, '.status-bottom', 'Zug 1')
  await expectText(page, '.status-right', 'mind. 10')
  assert.equal(await page.locator('.zurueck').getAttribute('aria-label'), 'Zug zurücknehmen')
})

// The page's clock at every write, so the wait for the next puzzle is measured where it runs.
const timedWrites = `
  const invoke = window.__lumatrellis.invoke;
  window.__writtenAt = [];
  window.__lumatrellis.invoke = (cmd, args) => {
    if (cmd === 'game_apply' || cmd === 'game_reset') window.__writtenAt.push(performance.now());
    return invoke(cmd, args);
  };`

await check('solving the fixed puzzle, and 1.6 seconds later the next one', { init: standInHost(FALLBACK) + timedWrites }, async (page) => {
  await page.locator(BOARD).waitFor()
  for (const [k, [id, d]] of SOLUTION.entries()) {
    await slide(page, id, d)
    await waitForWrites(page, k + 1)
  }
  await expectText(page, '.status-bottom', 'Geschafft in 10 Zügen — gleich das nächste')
  await expectUndoButtons(page, 0)
  await expectBar(page, 1, [2, 4])
  const stored = await writes(page)
  assert.equal(stored.length, 10)
  assert.ok(stored.every((w) => w.cmd === 'game_apply'))
  assert.equal(stored[9].args.state.fertig, true)
  assert.equal(stored[9].args.state.summary, 'geschafft in 10 Zügen')
  await page.screenshot({ path: join(results, 'ausfahrt-solved.png') })
  // A solved board takes no drag.
  await drag(page, [5, 1], 1, 0)

  const next = await waitForWrites(page, 11, { timeout: 30000 })
  const [solvedAt, nextAt] = await page.evaluate(() => window.__writtenAt.slice(9, 11))
  // A little leeway: both writes reach the host object a moment after the game made them.
  assert.ok(nextAt - solvedAt >= 1550, `the next puzzle came ${nextAt - solvedAt} ms after the solving move`)
  assert.equal(next.length, 11)
  assert.equal(next[10].cmd, 'game_reset')
  const fresh = next[10].args.state
  assert.equal(fresh.zuege, 0)
  assert.equal(fresh.fertig, false)
  assert.deepEqual(fresh.verlauf, [])
  assert.ok(fresh.minimum >= 4 && fresh.minimum <= 20, `minimum ${fresh.minimum}`)
  await expectText(page, '.status-bottom', 'Den roten Balken nach rechts hinaus')
  await expectText(page, '.status-right', `mind. ${fresh.minimum}`)
  const drawn = await barsDrawn(page)
  assert.equal(Object.keys(drawn).length, fresh.balken.length)
  await page.screenshot({ path: join(results, 'ausfahrt-next.png') })
})

await check('nothing stored: a fresh puzzle at mount, stored uncounted', { init: standInHost(null) }, async (page) => {
  const stored = await waitForWrites(page, 1)
  assert.equal(stored[0].cmd, 'game_reset')
  const fresh = stored[0].args.state
  assert.equal(fresh.balken[0].ich, true)
  assert.equal(fresh.summary, `Zug 0 · mindestens ${fresh.minimum}`)
  await page.locator(BOARD).waitFor()
  await expectText(page, '.status-bottom', 'Den roten Balken nach rechts hinaus')
})

await check('the last action before the panel goes', { init: standInHost(FALLBACK, 'lastAction') }, async (page) => {
  await page.locator(BOARD).waitFor()
  await expectText(page, '.status-bottom', 'Deine letzte Verschiebung')
})

await check('the picker shows the stored puzzle, and the empty board for none', { query: `?picker=1&all=${encodeURIComponent(b64({ ausfahrt: FALLBACK }))}` }, async (page) => {
  const thumb = page.locator('.ptile[title="Den roten Balken zur Ausfahrt schieben."] .thumb svg.brett')
  await thumb.waitFor()
  assert.equal(await thumb.locator('g.balken').count(), 9)
  assert.equal(await thumb.locator('path.ausfahrt').count(), 1)
  await page.screenshot({ path: join(results, 'picker-ausfahrt.png') })
})

await check('the picker without a stored puzzle shows only ground and frame', { query: '?picker=1' }, async (page) => {
  const thumb = page.locator('.ptile[title="Den roten Balken zur Ausfahrt schieben."] .thumb svg.brett')
  await thumb.waitFor()
  assert.equal(await thumb.locator('g.balken').count(), 0)
  assert.equal(await thumb.locator('path.ausfahrt').count(), 0)
  assert.equal(await thumb.locator('path.rahmen').count(), 1)
})

await finish()
