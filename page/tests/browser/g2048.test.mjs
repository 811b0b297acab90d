// Plays 2048 in the built page in headless Chromium: arrow keys and mouse swipes in the browser
// preview, and, with a stand-in for the host's page object, the host's arrow keys and the writes
// the game sends (counted moves with game_apply, new games with game_reset). Random draws are
// pinned with Math.random so every spawn lands where the test expects it.
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { attr, b64, gameHost, openPreview, results, stateWrites as writes, text } from './harness.mjs'

const { check, finish } = await openPreview('2048 test')

const pinRandom = (value) => `Math.random = () => ${value};`

/** A stored state from a picture of the board (0 = empty); ids in row-major order from 1. */
function stateOf(rows, extra = {}) {
  const tiles = []
  rows.forEach((line, row) =>
    line.forEach((value, col) => {
      if (value) tiles.push({ id: tiles.length + 1, value, row, col })
    }),
  )
  return { tiles, score: 0, best: 0, nextId: tiles.length + 1, over: false, won: false, ...extra }
}

const empty = [0, 0, 0, 0]

// The board as the page draws it: each tile's value at the cell its --x and --y name.
function boardOf(page) {
  return page.evaluate(() => {
    const rows = [0, 1, 2, 3].map(() => [0, 0, 0, 0])
    const board = document.querySelector('.field .board-2048')
    const cells = [...board.querySelectorAll('.cell')]
    const edges = [...new Set(cells.map((c) => parseFloat(c.style.getPropertyValue('--x'))))].sort((a, b) => a - b)
    for (const tile of board.querySelectorAll('.tile')) {
      const col = edges.indexOf(parseFloat(tile.style.getPropertyValue('--x')))
      const row = edges.indexOf(parseFloat(tile.style.getPropertyValue('--y')))
      rows[row][col] = Number(tile.textContent)
    }
    return rows
  })
}

async function expectBoard(page, rows) {
  await page
    .waitForFunction(
      (want) => {
        const board = document.querySelector('.field .board-2048')
        return board !== null && board.querySelectorAll('.tile').length === want
      },
      rows.flat().filter(Boolean).length,
      { timeout: 2000 },
    )
    .catch(() => {})
  // Drawing follows the input at once, but give React its frame before comparing.
  await page.waitForTimeout(30)
  assert.deepEqual(await boardOf(page), rows)
}

async function boardBox(page) {
  const box = await page.locator('.field .board-2048').boundingBox()
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 }
}

const standInHost = (stored, windowState) => gameHost('2048', stored, windowState)

async function deliver(page, event, payload) {
  await page.waitForFunction(
    (name) => window.__calls.some((c) => c.cmd === 'plugin:event|listen' && c.args.event === name),
    event,
  )
  await page.evaluate(([e, p]) => window.__lumatrellis.deliver(e, p), [event, payload])
}

await check(
  'arrow keys move, merge and spawn; held keys repeat',
  {
    query: `?game=2048&state=${encodeURIComponent(b64(stateOf([[2, 2, 0, 4], empty, empty, empty], { best: 10 })))}`,
    init: pinRandom(0.99),
  },
  async (page) => {
    await expectBoard(page, [[2, 2, 0, 4], empty, empty, empty])
    assert.equal(await text(page, '.status-bottom'), '0 Punkte')
    assert.equal(await text(page, '.status-right'), 'Bestwert 10')
    // The stored board is shown at rest: nothing pops on load.
    assert.equal(await page.locator('.tile[data-fresh], .tile[data-merged]').count(), 0)

    await page.keyboard.press('ArrowLeft')
    // 0.99 puts every new tile on the last empty cell, as a 2.
    await expectBoard(page, [[4, 4, 0, 0], empty, empty, [0, 0, 0, 2]])
    assert.equal(await text(page, '.status-bottom'), '4 Punkte')
    assert.equal(await text(page, '.status-right'), 'Bestwert 10')

    await page.keyboard.press('ArrowLeft')
    await expectBoard(page, [[8, 0, 0, 0], empty, empty, [2, 0, 0, 2]])
    assert.equal(await text(page, '.status-bottom'), '12 Punkte')
    assert.equal(await text(page, '.status-right'), 'Bestwert 12')

    // A held key sends repeats; each one is a move. Modifiers do not matter.
    await page.keyboard.down('ArrowLeft')
    await page.keyboard.down('ArrowLeft')
    await page.keyboard.up('ArrowLeft')
    await expectBoard(page, [[8, 0, 0, 0], empty, empty, [4, 2, 0, 2]])
    assert.equal(await text(page, '.status-bottom'), '16 Punkte')
    await page.keyboard.press('Shift+ArrowUp')
    await expectBoard(page, [[8, 2, 0, 2], [4, 0, 0, 0], empty, [0, 0, 0, 2]])

    // Other keys do nothing.
    await page.keyboard.press('a')
    await page.keyboard.press('Space')
    await expectBoard(page, [[8, 2, 0, 2], [4, 0, 0, 0], empty, [0, 0, 0, 2]])
  },
)

await check(
  'swipes: 23 px do nothing, 24 px move, one press moves once',
  {
    query: `?game=2048&state=${encodeURIComponent(b64(stateOf([[0, 0, 0, 2], empty, empty, [4, 0, 0, 0]])))}`,
    init: pinRandom(0.99),
  },
  async (page) => {
    await expectBoard(page, [[0, 0, 0, 2], empty, empty, [4, 0, 0, 0]])
    const { x, y } = await boardBox(page)
    await page.mouse.move(x, y)
    await page.mouse.down()
    await page.mouse.move(x + 23, y + 23, { steps: 3 })
    await page.mouse.move(x - 23, y - 23, { steps: 3 })
    await page.mouse.move(x, y)
    await expectBoard(page, [[0, 0, 0, 2], empty, empty, [4, 0, 0, 0]])
    await page.mouse.move(x - 24, y + 10)
    await expectBoard(page, [[2, 0, 0, 0], empty, empty, [4, 0, 0, 2]])
    // The same press travels on, far, in other directions: no second move.
    await page.mouse.move(x + 150, y + 150, { steps: 5 })
    await page.mouse.move(x, y - 150, { steps: 5 })
    await page.mouse.up()
    await expectBoard(page, [[2, 0, 0, 0], empty, empty, [4, 0, 0, 2]])

    // A new press swipes again; a tie of both axes counts as vertical.
    await page.mouse.move(x, y)
    await page.mouse.down()
    await page.mouse.move(x - 30, y - 30, { steps: 2 })
    await page.mouse.up()
    await expectBoard(page, [[2, 0, 0, 2], [4, 0, 0, 0], empty, [0, 0, 0, 2]])
    assert.equal(await text(page, '.status-bottom'), '0 Punkte')

    // A secondary button press is no swipe.
    await page.mouse.down({ button: 'right' })
    await page.mouse.move(x + 100, y, { steps: 3 })
    await page.mouse.up({ button: 'right' })
    await expectBoard(page, [[2, 0, 0, 2], [4, 0, 0, 0], empty, [0, 0, 0, 2]])
    await page.screenshot({ path: join(results, 'preview-2048.png') })
  },
)

await check(
  'glide, pop and merge animations',
  {
    query: `?game=2048&state=${encodeURIComponent(b64(stateOf([[0, 0, 2, 2], empty, empty, [0, 0, 0, 8]])))}`,
    init: pinRandom(0.99),
  },
  async (page) => {
    await expectBoard(page, [[0, 0, 2, 2], empty, empty, [0, 0, 0, 8]])
    await page.keyboard.press('ArrowLeft')
    const seen = await page.evaluate(() =>
      [...document.querySelectorAll('.field .tile')].map((tile) => ({
        text: tile.textContent,
        fresh: tile.dataset.fresh ?? null,
        merged: tile.dataset.merged ?? null,
        animation: getComputedStyle(tile).animationName,
        duration: getComputedStyle(tile).animationDuration,
        running: tile.getAnimations().map((a) => a.constructor.name),
      })),
    )
    const merged = seen.find((t) => t.merged === 'true')
    const fresh = seen.find((t) => t.fresh === 'true')
    const glider = seen.find((t) => t.text === '8')
    assert.deepEqual([merged.text, merged.animation, merged.duration], ['4', 'tile-merge', '0.13s'])
    assert.deepEqual([fresh.text, fresh.animation, fresh.duration], ['2', 'tile-pop', '0.13s'])
    assert.ok(glider.running.includes('CSSTransition'), `the 8 glides: ${glider.running}`)
    await expectBoard(page, [[4, 0, 0, 0], empty, empty, [8, 0, 0, 2]])
  },
)

await check(
  'reduced motion: tiles jump and appear at once',
  {
    query: `?game=2048&state=${encodeURIComponent(b64(stateOf([[0, 0, 2, 2], empty, empty, [0, 0, 0, 8]])))}`,
    init: pinRandom(0.99),
    reducedMotion: 'reduce',
  },
  async (page) => {
    await expectBoard(page, [[0, 0, 2, 2], empty, empty, [0, 0, 0, 8]])
    await page.keyboard.press('ArrowLeft')
    const running = await page.evaluate(() =>
      [...document.querySelectorAll('.field .tile')].flatMap((tile) =>
        tile
          .getAnimations()
          .filter((a) => a.playState === 'running')
          .map((a) => tile.textContent),
      ),
    )
    assert.deepEqual(running, [])
    await expectBoard(page, [[4, 0, 0, 0], empty, empty, [8, 0, 0, 2]])
  },
)

await check(
  'tile sizes, positions and colours on a 352 px field',
  {
    query: `?game=2048&state=${encodeURIComponent(
      b64(stateOf([[2, 64, 128, 2048], [16384, 32768, 8192, 4096], empty, empty], { won: true })),
    )}`,
  },
  async (page) => {
    await expectBoard(page, [[2, 64, 128, 2048], [16384, 32768, 8192, 4096], empty, empty])
    const tiles = await page.evaluate(() =>
      Object.fromEntries(
        [...document.querySelectorAll('.field .tile')].map((tile) => {
          const style = getComputedStyle(tile)
          const box = tile.getBoundingClientRect()
          return [
            tile.textContent,
            { key: tile.dataset.value, font: style.fontSize, bg: style.backgroundColor, w: box.width },
          ]
        }),
      ),
    )
    const board = await page.locator('.field .board-2048').boundingBox()
    const first = await page.locator('.field .tile').first().boundingBox()
    assert.deepEqual([first.x - board.x, first.y - board.y, first.width], [8, 8, 78])
    assert.deepEqual(Object.fromEntries(Object.entries(tiles).map(([value, t]) => [value, [t.key, t.font]])), {
      2: ['2', '34.32px'],
      64: ['64', '34.32px'],
      128: ['128', '28.08px'],
      2048: ['2048', '23.4px'],
      4096: ['4096', '23.4px'],
      8192: ['8192', '23.4px'],
      16384: ['max', '23.4px'],
      32768: ['max', '23.4px'],
    })
    assert.equal(tiles[16384].bg, tiles[32768].bg)
    assert.equal(tiles[16384].bg, 'rgb(11, 79, 58)')
    assert.equal(tiles[2048].bg, 'rgb(5, 140, 215)')
    assert.equal(tiles[2].bg, 'rgb(245, 240, 230)')
    await page.screenshot({ path: join(results, 'preview-2048-colours.png') })
  },
)

await check(
  'host keys, counted moves and the summary repair',
  {
    init:
      pinRandom(0.99) +
      standInHost(
        // A stored state with move marks and without summary.
        {
          ...stateOf([[2, 4, 0, 0], empty, empty, empty], { score: 6, best: 6 }),
          tiles: [
            { id: 1, value: 2, row: 0, col: 0, from: { row: 0, col: 3 }, merged: false, fresh: false },
            { id: 2, value: 4, row: 0, col: 1, fresh: true },
          ],
        },
        { reason: 'lastAction', keysReady: false },
      ),
  },
  async (page) => {
    await expectBoard(page, [[2, 4, 0, 0], empty, empty, empty])
    assert.equal(await page.locator('.tile[data-fresh], .tile[data-merged]').count(), 0)
    assert.equal(await text(page, '.status-bottom'), '6 Punkte · letzter Wisch')
    // The state had no summary: it is stored again at once, uncounted, at rest and with its summary.
    assert.deepEqual(await writes(page), [
      {
        cmd: 'game_reset',
        args: {
          id: '2048',
          state: {
            tiles: [
              { id: 1, value: 2, row: 0, col: 0 },
              { id: 2, value: 4, row: 0, col: 1 },
            ],
            score: 6,
            best: 6,
            nextId: 3,
            over: false,
            won: false,
            summary: '6 Punkte',
          },
        },
      },
    ])

    // A host key that changes nothing stores nothing; one that is not a direction is ignored.
    await deliver(page, 'trell://key', 'left')
    await deliver(page, 'trell://key', 'north')
    await page.waitForTimeout(50)
    assert.equal((await writes(page)).length, 1)

    await deliver(page, 'trell://key', 'right')
    await expectBoard(page, [[0, 0, 2, 4], empty, empty, [0, 0, 0, 2]])
    const [, apply] = await writes(page)
    assert.equal(apply.cmd, 'game_apply')
    assert.equal(apply.args.id, '2048')
    assert.equal(apply.args.state.summary, '6 Punkte')
    assert.deepEqual(apply.args.state.tiles, [
      { id: 1, value: 2, row: 0, col: 2, from: { row: 0, col: 0 }, merged: false, fresh: false },
      { id: 2, value: 4, row: 0, col: 3, from: { row: 0, col: 1 }, merged: false, fresh: false },
      { id: 3, value: 2, row: 3, col: 3, fresh: true },
    ])

    // The page's own keys store the same way.
    await page.keyboard.press('ArrowDown')
    await expectBoard(page, [empty, empty, [0, 0, 0, 4], [0, 2, 2, 2]])
    const all = await writes(page)
    assert.deepEqual(
      all.map((w) => w.cmd),
      ['game_reset', 'game_apply', 'game_apply'],
    )
    assert.equal(all[2].args.state.summary, '6 Punkte')
  },
)

await check(
  'the end screen: the last swipe shows it, a click starts over and keeps best',
  {
    init:
      pinRandom(0.99) +
      standInHost(
        stateOf(
          [
            [2, 4, 2, 4],
            [4, 2, 4, 2],
            [2, 4, 2, 4],
            [0, 8, 16, 32],
          ],
          { score: 500, best: 900, summary: '500 Punkte' },
        ),
      ),
  },
  async (page) => {
    await expectBoard(page, [
      [2, 4, 2, 4],
      [4, 2, 4, 2],
      [2, 4, 2, 4],
      [0, 8, 16, 32],
    ])
    assert.equal(await page.locator('.over').count(), 0)
    // A click before the end does nothing.
    const { x, y } = await boardBox(page)
    await page.mouse.click(x, y)
    await page.waitForTimeout(50)
    assert.deepEqual(await writes(page), [])

    await page.mouse.move(x, y)
    await page.mouse.down()
    await page.mouse.move(x - 60, y, { steps: 4 })
    await page.mouse.up()
    await expectBoard(page, [
      [2, 4, 2, 4],
      [4, 2, 4, 2],
      [2, 4, 2, 4],
      [8, 16, 32, 2],
    ])
    // The release of the swipe is followed by a click: it must not start the next game.
    await page.waitForTimeout(100)
    assert.equal(await text(page, '.over .over-title'), 'Vorbei')
    assert.equal(await text(page, '.over .over-hint'), '500 Punkte · Klick für neu')
    assert.equal(await text(page, '.status-bottom'), 'Vorbei — Klick für ein neues')
    let stored = await writes(page)
    assert.deepEqual(
      stored.map((w) => w.cmd),
      ['game_apply'],
    )
    assert.equal(stored[0].args.state.over, true)
    assert.equal(stored[0].args.state.summary, 'vorbei bei 500 Punkten')
    await page.waitForTimeout(200)
    await page.screenshot({ path: join(results, 'preview-2048-over.png') })

    // Moves are over for this game.
    await page.keyboard.press('ArrowUp')
    await deliver(page, 'trell://key', 'down')
    await page.waitForTimeout(50)
    assert.equal((await writes(page)).length, 1)

    await page.mouse.click(x, y)
    await expectBoard(page, [empty, empty, empty, [0, 0, 2, 2]])
    assert.equal(await page.locator('.over').count(), 0)
    assert.equal(await text(page, '.status-bottom'), '0 Punkte')
    assert.equal(await text(page, '.status-right'), 'Bestwert 900')
    stored = await writes(page)
    assert.deepEqual(
      stored.map((w) => w.cmd),
      ['game_apply', 'game_reset'],
    )
    assert.deepEqual(stored[1].args.state, {
      tiles: [
        { id: 1, value: 2, row: 3, col: 3, fresh: true },
        { id: 2, value: 2, row: 3, col: 2, fresh: true },
      ],
      score: 0,
      best: 900,
      nextId: 3,
      over: false,
      won: false,
      summary: '0 Punkte',
    })
  },
)

await check(
  'a state adopted from another panel plays its move marks',
  {
    init: pinRandom(0.99) + standInHost(stateOf([[2, 2, 0, 0], empty, empty, empty], { summary: '0 Punkte' })),
  },
  async (page) => {
    await expectBoard(page, [[2, 2, 0, 0], empty, empty, empty])
    await deliver(page, 'trell://game', {
      id: '2048',
      state: {
        tiles: [
          { id: 3, value: 4, row: 0, col: 0, from: { row: 0, col: 1 }, merged: true },
          { id: 4, value: 2, row: 3, col: 3, fresh: true },
        ],
        score: 4,
        best: 4,
        nextId: 5,
        over: false,
        won: false,
        summary: '4 Punkte',
      },
    })
    await expectBoard(page, [[4, 0, 0, 0], empty, empty, [0, 0, 0, 2]])
    assert.equal(await attr(page, '.field .tile[data-merged="true"]', 'data-value'), '4')
    assert.equal(await attr(page, '.field .tile[data-fresh="true"]', 'data-value'), '2')
    assert.equal(await text(page, '.status-bottom'), '4 Punkte')
    assert.deepEqual(await writes(page), [])
  },
)

await check(
  'thumbnails in the picker',
  {
    query: `?picker=1&all=${encodeURIComponent(b64({ 2048: stateOf([[2, 0, 0, 1024], empty, empty, empty], { summary: '0 Punkte' }) }))}`,
  },
  async (page) => {
    const thumb = page.locator('.ptile .board-2048.thumb')
    await thumb.waitFor()
    const { size, tiles, font } = await thumb.evaluate((el) => ({
      size: el.getBoundingClientRect().width,
      tiles: [...el.querySelectorAll('.tile')].map((t) => t.textContent),
      font: parseFloat(getComputedStyle(el.querySelector('.tile')).fontSize),
    }))
    assert.deepEqual(tiles, ['2', '1024'])
    assert.equal(await thumb.locator('.cell').count(), 16)
    const cell = (size - 5 * Math.max(3, Math.round(size / 44))) / 4
    assert.ok(Math.abs(font - cell * 0.4) < 0.01, `thumbnail text ${font}px for a cell of ${cell}px`)
  },
)

await check(
  'a thumbnail of a broken state shows the empty board',
  {
    query: `?picker=1&all=${encodeURIComponent(b64({ 2048: { tiles: [{ id: 1, value: 2, row: 7, col: 0 }], score: 0 } }))}`,
  },
  async (page) => {
    const thumb = page.locator('.ptile .board-2048.thumb')
    await thumb.waitFor()
    assert.equal(await thumb.locator('.cell').count(), 16)
    assert.equal(await thumb.locator('.tile').count(), 0)
  },
)

await finish()
