// Plays Schach in the built page in headless Chromium with a stand-in for the host's page object:
// moves by tap-tap and by drag against the real engine worker, a promotion, drags that make no
// move, the computer's first move when the player takes black, a mate that ends in the overlay,
// and a draw by repetition whose stored summary and mark a reloaded panel shows again. Screenshots of the opening position and of a finished game go to test-results/.
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { gameHost, openPreview, results, stateWrites, text, waitForWrites as waitForStateWrites } from './harness.mjs'

const { check, finish } = await openPreview('Schach test')

const standInHost = (stored) => gameHost('chess', stored)

/** The state writes with their arguments spread: { cmd, id, state }. */
const writes = async (page) => (await stateWrites(page)).map((c) => ({ cmd: c.cmd, ...c.args }))

const waitForWrites = (page, count) => waitForStateWrites(page, count, { timeout: 8000, read: writes })

/** The pieces as drawn: square name → "w"/"b" + letter, read from each piece's cell. */
function piecesOf(page) {
  return page.evaluate(() => {
    const board = document.querySelector('.field .brett')
    const box = board.getBoundingClientRect()
    const white = document.querySelector('.field .board').dataset.unten !== 'b'
    const out = {}
    for (const figur of board.querySelectorAll('.figur')) {
      const r = figur.getBoundingClientRect()
      const column = Math.floor(((r.left + r.width / 2 - box.left) / box.width) * 8)
      const row = Math.floor(((r.top + r.height / 2 - box.top) / box.height) * 8)
      const square = white ? 'abcdefgh'[column] + (8 - row) : 'abcdefgh'[7 - column] + (row + 1)
      out[square] = figur.dataset.farbe + figur.dataset.art
    }
    return out
  })
}

async function centre(page, square) {
  const box = await page.locator(`.field rect[data-square="${square}"]`).boundingBox()
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 }
}

async function tap(page, square) {
  const { x, y } = await centre(page, square)
  await page.mouse.click(x, y)
}

async function drag(page, from, to) {
  const a = await centre(page, from)
  const b = typeof to === 'string' ? await centre(page, to) : to
  await page.mouse.move(a.x, a.y)
  await page.mouse.down()
  await page.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2, { steps: 4 })
  await page.mouse.move(b.x, b.y, { steps: 4 })
  await page.mouse.up()
}

const untilStatus = (page, line, timeout = 8000) =>
  page.waitForFunction((want) => document.querySelector('.status-bottom')?.innerText === want, line, { timeout })

const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1'

await check('the opening position with every piece; tap-tap and a drag against the worker', { init: standInHost(null) }, async (page) => {
  await page.locator('.field .brett').waitFor()
  await untilStatus(page, 'Du bist am Zug')
  const pieces = await piecesOf(page)
  assert.equal(Object.keys(pieces).length, 32)
  assert.equal(pieces.e1, 'wk')
  assert.equal(pieces.d8, 'bq')
  assert.equal(pieces.g1, 'wn')
  assert.equal(pieces.c8, 'bb')
  assert.equal(await text(page, '.status-right'), '1. Zug')
  assert.equal(await page.locator('.setup').count(), 1)
  assert.equal(await page.locator('.setup button[data-on="true"]').allInnerTexts().then((t) => t.join()), 'Weiß,mittel')
  await page.screenshot({ path: join(results, 'chess-opening.png') })

  // The fresh game was stored uncounted at mount.
  const first = await waitForWrites(page, 1)
  assert.equal(first[0].cmd, 'game_reset')
  assert.equal(first[0].state.fen, START)
  assert.equal(first[0].state.summary, '1. Zug')

  // Tap-tap: e2 shows its targets, e4 moves.
  await tap(page, 'e2')
  assert.equal(await page.locator('.ziel-punkt').count(), 2)
  await tap(page, 'e4')
  await untilStatus(page, 'Der Gegner denkt', 2000).catch(() => {})
  const afterAnswer = await waitForWrites(page, 2)
  assert.equal(afterAnswer[1].cmd, 'game_apply', 'the move and its answer are one counted action')
  assert.match(afterAnswer[1].state.fen, / w KQkq - \d+ 2$|^.* w .* 2$/)
  assert.deepEqual(Object.keys(afterAnswer[1].state), ['fen', 'last', 'mine', 'level', 'summary'])
  assert.equal(afterAnswer[1].state.summary, '2. Zug')
  await untilStatus(page, 'Du bist am Zug')
  const now = await piecesOf(page)
  assert.equal(now.e4, 'wp')
  assert.equal(now.e2, undefined)
  assert.equal(Object.values(now).filter((p) => p[0] === 'b').length, 16)
  assert.equal(await page.locator('.setup').count(), 0, 'the setup bar is gone after the first move')

  // A drag: the knight from g1 to f3.
  await drag(page, 'g1', 'f3')
  const third = await waitForWrites(page, 3)
  assert.equal(third[2].cmd, 'game_apply')
  assert.equal((await piecesOf(page)).f3, 'wn')
})

await check('drags that make no move leave the piece selected; a tap elsewhere clears it', { init: standInHost(null) }, async (page) => {
  await page.locator('.field .brett').waitFor()
  await untilStatus(page, 'Du bist am Zug')
  await waitForWrites(page, 1)
  const picked = () => page.locator('.field rect[fill="#FFC567"]').getAttribute('data-square')
  // Released on its own square after a wander, on a square that is no target, off the board.
  await drag(page, 'g1', 'g1')
  assert.equal(await picked(), 'g1')
  await drag(page, 'g1', 'g3')
  assert.equal(await picked(), 'g1')
  const board = await page.locator('.field .brett').boundingBox()
  await drag(page, 'g1', { x: board.x + board.width + 30, y: board.y + board.height - 10 })
  assert.equal(await picked(), 'g1')
  assert.equal((await piecesOf(page)).g1, 'wn')
  assert.equal((await writes(page)).length, 1, 'nothing was written')
  // Another own piece takes the selection; an empty square that is no target clears it.
  await tap(page, 'b1')
  assert.equal(await picked(), 'b1')
  await tap(page, 'e5')
  assert.equal(await page.locator('.field rect[fill="#FFC567"]').count(), 0)
})

await check(
  'a pawn promotes to a queen; the computer answers',
  { init: standInHost({ fen: '7k/P7/8/8/8/8/8/K7 w - - 0 1', mine: 'w', level: 'schwer', summary: '1. Zug' }) },
  async (page) => {
    await page.locator('.field .brett').waitFor()
    await untilStatus(page, 'Du bist am Zug')
    await drag(page, 'a7', 'a8')
    const written = await waitForWrites(page, 1)
    assert.equal(written[0].cmd, 'game_apply')
    assert.match(written[0].state.fen, /^Q/)
    await untilStatus(page, 'Du bist am Zug')
    assert.equal((await piecesOf(page)).a8, 'wq')
  },
)

await check('playing black: the computer moves first, stored uncounted', { init: standInHost(null) }, async (page) => {
  await page.locator('.field .brett').waitFor()
  await waitForWrites(page, 1)
  const asked = Date.now()
  await page.locator('.setup button', { hasText: 'Schwarz' }).click()
  const written = await waitForWrites(page, 3)
  assert.ok(Date.now() - asked >= 350, 'the answer comes no earlier than 350 ms after the question')
  assert.deepEqual(
    written.map((w) => w.cmd),
    ['game_reset', 'game_reset', 'game_reset'],
  )
  assert.equal(written[1].state.mine, 'b')
  assert.match(written[2].state.fen, / b KQkq /)
  await untilStatus(page, 'Du bist am Zug')
  // Black is drawn at the bottom; the setup bar stays until the player's first move.
  const h1 = await centre(page, 'h1')
  const a8 = await centre(page, 'a8')
  assert.ok(h1.y < a8.y && h1.x < a8.x)
  assert.equal(await page.locator('.setup').count(), 1)
})

await check(
  'a mate ends the game at once: counted, no answer, the overlay; a click starts anew',
  { init: standInHost({ fen: '7k/6pp/8/6N1/8/6Q1/1B6/R5K1 w - - 0 1', mine: 'w', level: 'mittel', summary: '1. Zug' }) },
  async (page) => {
    await page.locator('.field .brett').waitFor()
    await untilStatus(page, 'Du bist am Zug')
    await tap(page, 'a1')
    await tap(page, 'a8')
    await page.locator('.over').waitFor()
    assert.equal(await text(page, '.over-title'), 'Schachmatt!')
    assert.equal(await text(page, '.over-hint'), 'Klick für eine neue Partie')
    assert.equal(await text(page, '.status-bottom'), 'Schachmatt! — Klick für ein neues')
    const written = await writes(page)
    assert.equal(written.length, 1)
    assert.equal(written[0].cmd, 'game_apply')
    assert.equal(written[0].state.summary, 'schachmatt!')
    assert.equal(Object.keys(await piecesOf(page)).length, 8)
    await page.screenshot({ path: join(results, 'chess-mate.png') })
    await page.waitForTimeout(500)
    assert.equal((await writes(page)).length, 1, 'the opponent is not asked after a mate')

    await page.locator('.over').click()
    const again = await waitForWrites(page, 2)
    assert.equal(again[1].cmd, 'game_reset')
    assert.equal(again[1].state.fen, START)
    assert.equal(again[1].state.level, 'mittel')
    assert.equal(await page.locator('.over').count(), 0)
  },
)

// Black's king can only step between a8 and b8, so white's king steps bring the start back.
const SHUTTLE = 'k7/p7/P7/8/8/8/8/2R3K1 w - - 0 1'

await check(
  'a draw by repetition: the stored summary names it, and a reloaded panel shows it again',
  { init: standInHost({ fen: SHUTTLE, mine: 'w', level: 'leicht', summary: '1. Zug' }) },
  async (page) => {
    await page.locator('.field .brett').waitFor()
    await untilStatus(page, 'Du bist am Zug')
    const steps = [['g1', 'h1'], ['h1', 'g1'], ['g1', 'h1'], ['h1', 'g1']]
    for (const [n, [from, to]] of steps.entries()) {
      await untilStatus(page, 'Du bist am Zug')
      await tap(page, from)
      await tap(page, to)
      await waitForWrites(page, n + 1)
    }
    const last = (await writes(page)).at(-1)
    assert.equal(last.cmd, 'game_apply')
    assert.equal(last.state.fen, SHUTTLE.replace(' 0 1', ' 8 5'))
    assert.equal(last.state.summary, 'remis — dreimal dieselbe stellung')
    await untilStatus(page, 'Remis — dreimal dieselbe Stellung — Klick für ein neues')
    assert.equal(await text(page, '.over-title'), 'Remis — dreimal dieselbe Stellung')

    // Another panel loads the stored state and shows the same end.
    const context = await page.context().browser().newContext({ viewport: page.viewportSize() })
    try {
      await context.addInitScript(standInHost(last.state))
      const other = await context.newPage()
      await other.goto(page.url())
      await untilStatus(other, 'Remis — dreimal dieselbe Stellung — Klick für ein neues')
      await other.waitForTimeout(500)
      assert.equal((await writes(other)).length, 0, 'nothing to repair or answer')
    } finally {
      await context.close()
    }
  },
)

// The mark ends the game also with the computer to move; a state written without it plays on.
for (const [label, mark, line] of [
  ['with the mark', { repeated: true }, 'Remis — dreimal dieselbe Stellung — Klick für ein neues'],
  ['without the mark', {}, 'Du bist am Zug'],
]) {
  const stored = { fen: 'k7/p7/P7/8/8/8/8/2R4K b - - 7 4', mine: 'w', level: 'leicht', ...mark, summary: '4. Zug' }
  await check(`a stored position with the computer to move, ${label}`, { init: standInHost(stored) }, async (page) => {
    await page.locator('.field .brett').waitFor()
    await untilStatus(page, line)
    await page.waitForTimeout(600)
    const written = await writes(page)
    if (mark.repeated) assert.equal(written.length, 0, 'the computer is not asked after the draw')
    else assert.equal(written[0]?.state.summary, '5. Zug')
  })
}

await check(
  'a stored position the rules refuse shows the start and reads "neue Partie"',
  { init: standInHost({ fen: 'kaputt', mine: 'b', level: 'zauberhaft', summary: 'x' }) },
  async (page) => {
    await page.locator('.field .brett').waitFor()
    // The computer (white) opens on the starting position.
    await untilStatus(page, 'Du bist am Zug')
    const written = await waitForWrites(page, 1)
    assert.equal(written[0].cmd, 'game_reset')
    assert.equal(written[0].state.level, 'mittel')
    assert.equal(Object.keys(await piecesOf(page)).length, 32)
  },
)

await check(
  'without a worker: "ohne Worker", and the computer still answers from the page',
  { init: `${standInHost(null)}; window.Worker = function () { throw new Error('no workers here') };` },
  async (page) => {
    await page.locator('.field .brett').waitFor()
    await untilStatus(page, 'Du bist am Zug')
    assert.equal(await text(page, '.status-right'), 'ohne Worker')
    await waitForWrites(page, 1)
    await tap(page, 'd2')
    await tap(page, 'd4')
    const written = await waitForWrites(page, 2)
    assert.equal(written[1].cmd, 'game_apply')
    assert.match(written[1].state.fen, / w KQkq - \d+ 2$/)
    await untilStatus(page, 'Du bist am Zug')
    assert.equal(await text(page, '.status-right'), 'ohne Worker')
  },
)

await finish()
