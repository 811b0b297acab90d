// Plays Vier gewinnt in the built page in headless Chromium with a stand-in for the host's page
// object: the setup bar, press with preview and release, discs against the real opponent worker
// until a game ends, the next game, the computer without a worker, and the picker's thumbnail.
// Screenshots of a game in play and of an ended one go to test-results/.
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { b64, gameHost, openPreview, results, text, waitForWrites as waitForStateWrites } from './harness.mjs'

const { check, finish } = await openPreview('Vier gewinnt test')

const GRID_X = 10.1
const PITCH = 11.4
const BOARD = '.field .board svg.brett'

const standInHost = (stored) => gameHost('vier', stored)

// Every host command with the time it was made, for the pacing of the computer's discs.
const timedCalls = `
  {
    const invoke = window.__lumatrellis.invoke.bind(window.__lumatrellis);
    window.__lumatrellis.invoke = (cmd, args) => {
      if (cmd === 'game_apply' || cmd === 'game_reset') window.__calls.push({ cmd: 'time', args: performance.now() });
      return invoke(cmd, args);
    };
  }`

// Chromium may run a timer some milliseconds before its delay as performance.now() counts it
// (up to 12 ms seen on a busy machine), so waits are checked with this much room.
const TIMER_LEEWAY = 50

// Every status line the page showed, in order (a short one can be gone before a check looks).
const statusLines = `
  window.__lines = [];
  new MutationObserver(() => {
    const line = document.querySelector('.status-bottom')?.textContent;
    if (line !== undefined && line !== window.__lines.at(-1)) window.__lines.push(line);
  }).observe(document, { subtree: true, childList: true, characterData: true });`

const noWorker = `window.Worker = class { constructor() { throw new Error('kein Worker in diesem Test') } };`

/** Cells from six rows of seven characters: "." empty, "x" the player, "o" the computer. */
function felderOf(...rows) {
  return rows.flatMap((row) => [...row].map((c) => ({ '.': 0, x: 1, o: 2 })[c]))
}

async function writes(page) {
  const calls = await page.evaluate(() => window.__calls)
  const out = []
  calls.forEach((call, i) => {
    if (call.cmd === 'game_apply' || call.cmd === 'game_reset') {
      out.push({ cmd: call.cmd, state: call.args.state, at: calls[i - 1]?.cmd === 'time' ? calls[i - 1].args : null })
    }
  })
  assert.ok(out.every((w) => w.state && w.state !== null), 'every write carries a state')
  return out
}

const waitForWrites = (page, count, timeout = 10000) => waitForStateWrites(page, count, { timeout, read: writes })

/** The board as drawn: 42 cells, 0 for a hole, else the disc's side. */
function drawn(page) {
  return page.evaluate((selector) => {
    const cells = Array(42).fill(-1)
    for (const el of document.querySelectorAll(`${selector} [data-zelle]`)) {
      if (el.classList.contains('landung')) continue
      cells[Number(el.dataset.zelle)] = el.classList.contains('scheibe') ? Number(el.dataset.wer) : 0
    }
    return cells
  }, BOARD)
}

/** The screen position over a column (a fraction of the view box across for other places). */
async function overColumn(page, column, across = null) {
  const box = await page.locator(BOARD).boundingBox()
  const u = across ?? GRID_X + PITCH * column + PITCH / 2
  return { x: box.x + (u / 100) * box.width, y: box.y + box.height * 0.4 }
}

async function press(page, column, across = null) {
  const { x, y } = await overColumn(page, column, across)
  await page.mouse.move(x, y)
  await page.mouse.down()
}
async function moveTo(page, column, across = null) {
  const { x, y } = await overColumn(page, column, across)
  await page.mouse.move(x, y)
}

const preview = (page) =>
  page.evaluate((selector) => {
    const band = document.querySelector(`${selector} .vorschau`)
    const ring = document.querySelector(`${selector} .landung`)
    return { band: band ? Number(band.dataset.spalte) : null, ring: ring ? Number(ring.dataset.zelle) : null }
  }, BOARD)

const statusIs = (page, line) =>
  page.waitForFunction((want) => document.querySelector('.status-bottom')?.textContent === want, line, {
    timeout: 10000,
  })

const landing = (felder, column) => {
  for (let row = 5; row >= 0; row--) if (felder[row * 7 + column] === 0) return row * 7 + column
  return null
}

await check(
  'the setup bar, the preview, and discs against the worker until the game ends',
  { init: standInHost(null) + timedCalls + statusLines },
  async (page) => {
    // Nothing stored: a new game with the player to move, stored uncounted.
    let stored = await waitForWrites(page, 1)
    assert.deepEqual(stored.map((w) => w.cmd), ['game_reset'])
    assert.deepEqual(stored[0].state, {
      felder: Array(42).fill(0),
      amZug: 1,
      ende: 0,
      stufe: 'mittel',
      summary: 'du bist dran',
    })
    await statusIs(page, 'Du bist am Zug')
    await page.waitForFunction(() => document.querySelector('.status-right')?.textContent === 'mittel')
    assert.equal(await page.locator('.setup .setup-lbl').textContent(), 'Gegner')
    const levels = await page.$$eval('.setup button', (buttons) => buttons.map((b) => [b.textContent, b.dataset.on]))
    assert.deepEqual(levels, [
      ['leicht', 'false'],
      ['mittel', 'true'],
      ['schwer', 'false'],
    ])
    await page.locator('.setup button', { hasText: 'schwer' }).click()
    stored = await waitForWrites(page, 2)
    assert.deepEqual([stored[1].cmd, stored[1].state.stufe, stored[1].state.amZug], ['game_reset', 'schwer', 1])
    await page.waitForFunction(() => document.querySelector('.status-right')?.textContent === 'schwer')

    // Press column 2, wander to 5 and beside the board, come back to 2 and release there.
    await press(page, 2)
    assert.deepEqual(await preview(page), { band: 2, ring: 37 })
    await moveTo(page, 5)
    assert.deepEqual(await preview(page), { band: 5, ring: 40 })
    await moveTo(page, null, 99)
    assert.deepEqual(await preview(page), { band: 5, ring: 40 })
    await moveTo(page, 2)
    await page.mouse.up()
    assert.deepEqual(await preview(page), { band: null, ring: null })
    // The player's disc shows at once; the setup bar goes with it.
    assert.equal((await drawn(page))[37], 1)
    assert.equal(await page.locator('.setup').count(), 0)
    stored = await waitForWrites(page, 3)
    await statusIs(page, 'Du bist am Zug')
    assert.deepEqual((await page.evaluate(() => window.__lines)).slice(-2), ['Der Rechner denkt', 'Du bist am Zug'])
    assert.equal(stored[2].cmd, 'game_apply')
    assert.equal(stored[2].state.felder.filter((v) => v === 2).length, 1)
    assert.equal(stored[2].state.summary, 'du bist dran')
    await page.screenshot({ path: join(results, 'four-in-play.png') })

    // Always into the leftmost column that takes a disc, until the game is over.
    let last = stored[2].state
    for (let turn = 0; turn < 21 && last.ende === 0; turn++) {
      await statusIs(page, 'Du bist am Zug')
      const column = [0, 1, 2, 3, 4, 5, 6].find((c) => landing(last.felder, c) !== null)
      const cell = landing(last.felder, column)
      await press(page, column)
      await page.mouse.up()
      assert.equal((await drawn(page))[cell], 1)
      stored = await waitForWrites(page, stored.length + 1)
      last = stored.at(-1).state
      assert.equal(stored.at(-1).cmd, 'game_apply')
      assert.equal(last.felder[cell], 1)
    }
    assert.notEqual(last.ende, 0, 'the game ended')
    const ending = { 1: 'Gewonnen — gleich das nächste', 2: 'Verloren — gleich das nächste', 3: 'Unentschieden — gleich das nächste' }
    await statusIs(page, ending[last.ende])
    assert.equal(last.summary, { 1: 'gewonnen', 2: 'verloren', 3: 'unentschieden' }[last.ende])
    assert.deepEqual(await drawn(page), last.felder)
    if (last.ende !== 3) {
      // The winning four is lit, every other disc dimmed.
      assert.equal(last.reihe.length, 4)
      const dimmed = await page.$$eval(`${BOARD} .scheibe`, (discs) =>
        discs.filter((d) => d.getAttribute('opacity') === '0.55').map((d) => Number(d.dataset.zelle)),
      )
      const discs = last.felder.flatMap((v, i) => (v !== 0 && !last.reihe.includes(i) ? [i] : []))
      assert.deepEqual(dimmed.sort((a, b) => a - b), discs)
    }
    await page.screenshot({ path: join(results, 'four-ended.png') })
    // Input is closed until the next game.
    const cells = await drawn(page)
    await press(page, 3)
    await page.mouse.up()
    assert.deepEqual(await drawn(page), cells)

    // The next game after 1600 ms: the player begins after a loss or a draw, the computer after a win.
    stored = await waitForWrites(page, stored.length + 1, 8000)
    const next = stored.at(-1)
    assert.equal(next.cmd, 'game_reset')
    assert.ok(next.at - stored.at(-2).at >= 1600 - TIMER_LEEWAY, `next game after ${next.at - stored.at(-2).at} ms`)
    assert.deepEqual(next.state.felder, Array(42).fill(0))
    assert.deepEqual([next.state.amZug, next.state.stufe], [last.ende === 1 ? 2 : 1, 'schwer'])
  },
)

await check(
  "the player's winning disc is stored at once; then the computer begins, 300 ms after the new board",
  {
    init:
      standInHost({
        felder: felderOf('.......', '.......', '.......', '.......', 'ooo....', 'xxx.o..'),
        amZug: 1,
        ende: 0,
        stufe: 'leicht',
        summary: 'du bist dran',
      }) + timedCalls,
  },
  async (page) => {
    await statusIs(page, 'Du bist am Zug')
    await press(page, 3)
    await page.mouse.up()
    let stored = await waitForWrites(page, 1)
    assert.deepEqual(stored.map((w) => w.cmd), ['game_apply'])
    assert.deepEqual([stored[0].state.ende, stored[0].state.reihe, stored[0].state.summary], [1, [35, 36, 37, 38], 'gewonnen'])
    await statusIs(page, 'Gewonnen — gleich das nächste')

    stored = await waitForWrites(page, 3, 8000)
    const [won, board, first] = stored
    assert.deepEqual([board.cmd, board.state.amZug, board.state.stufe], ['game_reset', 2, 'leicht'])
    assert.deepEqual(board.state.felder, Array(42).fill(0))
    assert.ok(board.at - won.at >= 1600 - TIMER_LEEWAY, `the next game after ${board.at - won.at} ms`)
    assert.equal(first.cmd, 'game_reset')
    assert.ok(first.at - board.at >= 300 - TIMER_LEEWAY, `the computer's first disc after ${first.at - board.at} ms`)
    assert.deepEqual([first.state.amZug, first.state.felder.filter((v) => v === 2).length], [1, 1])
    assert.equal(first.state.summary, 'du bist dran')
    await statusIs(page, 'Du bist am Zug')
    assert.equal(await page.locator('.setup').count(), 0)
  },
)

await check(
  'without a worker the right text says so and the computer plays on the main thread',
  { init: noWorker + standInHost({ felder: Array(42).fill(0), amZug: 1, ende: 0, stufe: 'schwer', summary: '' }) },
  async (page) => {
    await statusIs(page, 'Du bist am Zug')
    assert.equal(await text(page, '.status-right'), 'ohne Worker')
    await press(page, 6)
    await page.mouse.up()
    const stored = await waitForWrites(page, 1)
    assert.equal(stored[0].cmd, 'game_apply')
    assert.equal(stored[0].state.felder[41], 1)
    assert.equal(stored[0].state.felder.filter((v) => v === 2).length, 1)
    await statusIs(page, 'Du bist am Zug')
  },
)

await check(
  'a full column shows no landing ring and takes nothing; a press beside the columns starts no preview',
  {
    init: standInHost({
      felder: felderOf('...x...', '...o...', '...x...', '...o...', '...x...', '...o...'),
      amZug: 1,
      ende: 0,
      stufe: 'mittel',
      summary: 'du bist dran',
    }),
  },
  async (page) => {
    await statusIs(page, 'Du bist am Zug')
    await press(page, 3)
    assert.deepEqual(await preview(page), { band: 3, ring: null })
    await page.mouse.up()
    // On the plate left of column 0, then over column 1, released there.
    await press(page, null, 5)
    assert.deepEqual(await preview(page), { band: null, ring: null })
    await moveTo(page, 1)
    assert.deepEqual(await preview(page), { band: null, ring: null })
    await page.mouse.up()
    // Pressed over column 1, released beside the board: the preview stays, nothing drops.
    await press(page, 1)
    await moveTo(page, null, 99.5)
    assert.deepEqual(await preview(page), { band: 1, ring: 36 })
    await page.mouse.up()
    await page.waitForTimeout(400)
    assert.deepEqual(await writes(page), [])
    assert.equal(await text(page, '.status-bottom'), 'Du bist am Zug')
  },
)

await check(
  'thumbnails in the picker',
  {
    query: `?picker=1&all=${encodeURIComponent(
      b64({
        vier: {
          felder: felderOf('.......', '.......', '.......', '.......', '...o...', '..xxo..'),
          amZug: 1,
          ende: 0,
          stufe: 'mittel',
          summary: 'du bist dran',
        },
      }),
    )}`,
  },
  async (page) => {
    const tile = page.locator('.ptile', { hasText: 'Vier gewinnt' })
    await tile.locator('.board.thumb svg.brett').waitFor()
    assert.equal(await tile.locator('.pstand').innerText(), 'du bist dran')
    assert.equal(await tile.locator('.scheibe').count(), 4)
    assert.equal(await tile.locator('.loch').count(), 38)
    const { size, svg } = await tile.locator('.board.thumb').evaluate((el) => ({
      size: el.getBoundingClientRect().width,
      svg: el.querySelector('svg').getBoundingClientRect().width,
    }))
    assert.equal(size, svg)
  },
)

await check(
  'a thumbnail of a broken state shows the empty board',
  { query: `?picker=1&all=${encodeURIComponent(b64({ vier: { felder: [1, 2, 1] } }))}` },
  async (page) => {
    const tile = page.locator('.ptile', { hasText: 'Vier gewinnt' })
    await tile.locator('.board.thumb svg.brett').waitFor()
    assert.equal(await tile.locator('.scheibe').count(), 0)
    assert.equal(await tile.locator('.loch').count(), 42)
  },
)

await finish()
