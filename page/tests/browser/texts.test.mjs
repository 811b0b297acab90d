// Every text the panel shows reads whole at the smallest panel (280 × 400) and the default one
// (384 × 480): each game is opened in each state that gives one of its status lines, right-hand
// texts or overlays, the picker with the longest summaries and the welcome screen; then no
// element's text may be wider or higher than its box, none may end in an ellipsis, the game's
// status line takes two lines at most at its own size, and the status bar and the picker tiles
// hold what they contain. (WebKitGTK sets the same texts wider: tests/desktop/status_lines_test.) Long pauses (the next game after an
// ending) are held back so that an ending stays on screen; a worker that never answers keeps an
// opponent thinking. Screenshots go to test-results/texts-*.png.
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { gameHost, hostStandIn, openPreview, results } from './harness.mjs'

const { check, finish } = await openPreview('texts test')

const SIZES = [
  [280, 400],
  [384, 480],
]

// Pauses of a second and more (the next game after an ending) never come.
const holdEndings = `{ const later = window.setTimeout;
  window.setTimeout = (f, ms, ...rest) => (ms >= 1000 ? 0 : later(f, ms, ...rest)) }`
const silentWorker = `window.Worker = class { postMessage() {} terminate() {} addEventListener() {} removeEventListener() {} };`
const noWorker = `window.Worker = class { constructor() { throw new Error('kein Worker in diesem Test') } };`

// What does not fit, as lines to read; empty when every text reads whole.
function cutTexts() {
  const problems = []
  const name = (el) => `${el.tagName.toLowerCase()}.${[...el.classList].join('.')} "${el.textContent.trim()}"`
  for (const el of document.querySelectorAll('body *')) {
    if (el instanceof SVGElement || el.getClientRects().length === 0) continue
    const own = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim() !== '')
    if (!own) continue
    const style = getComputedStyle(el)
    if (style.display === 'inline') continue // measured with the block around it
    if (el.scrollWidth > el.clientWidth) problems.push(`${name(el)}: ${el.scrollWidth} px wide in ${el.clientWidth}`)
    // A box that clips (the status lines) must hold its lines; elsewhere a glyph may reach a
    // pixel past a tight line height without being cut.
    if (style.overflow !== 'visible' && el.scrollHeight > el.clientHeight) {
      problems.push(`${name(el)}: ${el.scrollHeight} px high in ${el.clientHeight}`)
    }
    if (style.textOverflow === 'ellipsis' || el.textContent.trim().endsWith('…')) problems.push(`${name(el)}: ellipsis`)
  }
  for (const box of document.querySelectorAll('.statusbar, .ptile')) {
    if (box.scrollHeight > box.clientHeight) problems.push(`${name(box)}: ${box.scrollHeight} px high in ${box.clientHeight}`)
  }
  // A tile's thumbnail keeps its room above the name.
  for (const tile of document.querySelectorAll('.ptile:not(.ptile-heute):not(.ptile-leer)')) {
    const thumb = tile.firstElementChild.getBoundingClientRect()
    const label = tile.querySelector('.pname').getBoundingClientRect()
    if (thumb.bottom > label.top + 0.5) problems.push(`${name(tile)}: the thumbnail runs into the name`)
  }
  // The game's line has the bar's whole width: two lines at most, at the status texts' size.
  const line = document.querySelector('.status-bottom')
  if (line) {
    const range = document.createRange()
    range.selectNodeContents(line)
    const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size
    if (lines > 2) problems.push(`${name(line)}: ${lines} lines`)
    if (getComputedStyle(line).fontSize !== '11px') problems.push(`${name(line)}: made smaller`)
  }
  const bar = document.querySelector('.statusbar').getBoundingClientRect()
  if (bar.right > innerWidth || bar.bottom > innerHeight) problems.push('the status bar leaves the window')
  return problems
}

// Waits for the status texts (and the fitting after them), then checks every text.
async function readsWhole(page, { line, right, overlay }, shot) {
  await page.evaluate(() => document.fonts.ready)
  await page.waitForFunction(
    ([line, right]) =>
      document.querySelector('.status-bottom')?.textContent === line &&
      (right === undefined || document.querySelector('.status-right')?.textContent === right),
    [line, right],
    { timeout: 15000 },
  )
  if (overlay !== undefined) {
    await page.waitForFunction((title) => document.querySelector('.over-title')?.textContent === title, overlay)
  }
  // The fitting runs after the text changed: two frames later the page is at rest.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))))
  assert.deepEqual(await page.evaluate(cutTexts), [])
  await page.screenshot({ path: join(results, `texts-${shot}.png`) })
}

function tilesOf(rows) {
  const tiles = []
  rows.forEach((line, row) => line.forEach((value, col) => value && tiles.push({ id: tiles.length + 1, value, row, col })))
  return tiles
}
const g2048 = (extra) => ({
  tiles: tilesOf([
    [131072, 65536, 32768, 16384],
    [1024, 2048, 4096, 8192],
    [512, 256, 128, 64],
    [2, 4, 8, 0],
  ]),
  score: 3932100,
  best: 3932100,
  nextId: 16,
  over: false,
  won: true,
  ...extra,
})

const bar = (id, reihe, spalte, laenge, waagerecht, ich = false) => ({ reihe, spalte, laenge, waagerecht, ich, id })
// The red bar, blocked by one bar in its row and one beside it.
const exitBars = [bar(1, 2, 0, 2, true, true), bar(2, 1, 4, 2, false), bar(3, 0, 5, 3, false)]
const exit = (extra) => ({ balken: exitBars, minimum: 10, zuege: 0, fertig: false, verlauf: [], ...extra })

const four = (extra) => ({ felder: Array(42).fill(0), amZug: 1, ende: 0, stufe: 'mittel', ...extra })

function mines(extra) {
  const laid = [0, 9, 18, 27, 36, 45, 54, 63, 7, 56]
  const felder = Array.from({ length: 64 }, (_, i) => ({ mine: laid.includes(i), offen: false, fahne: false, zahl: 0 }))
  return { felder, gelegt: true, ende: 0, gutschrift: 1, offenNoch: 54, restminen: 10, ...extra }
}

const chess = (fen, extra) => ({ fen, mine: 'w', level: 'mittel', ...extra })
const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1'
const FOOLS_MATE = 'rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3'

// Each game's states, one per text: the stored state, the window state's changes, and what the
// status bar (and the end overlay) then show.
const GAMES = {
  2048: [
    { stored: g2048(), line: '3932100 Punkte', right: 'Bestwert 3932100' },
    { stored: g2048(), ws: { keysReady: false }, line: '3932100 Punkte · nur wischen' },
    { stored: g2048(), ws: { reason: 'lastAction' }, line: '3932100 Punkte · letzter Wisch' },
    { stored: g2048({ over: true }), line: 'Vorbei — Klick für ein neues', overlay: 'Vorbei' },
  ],
  ausfahrt: [
    { stored: exit(), line: 'Den roten Balken nach rechts hinaus', right: 'mind. 10' },
    { stored: exit({ zuege: 123 }), line: 'Zug 123' },
    { stored: exit({ zuege: 3 }), ws: { reason: 'lastAction' }, line: 'Deine letzte Verschiebung' },
    {
      stored: exit({ balken: [bar(1, 2, 4, 2, true, true)], zuege: 123, fertig: true }),
      line: 'Geschafft in 123 Zügen — gleich das nächste',
    },
  ],
  vier: [
    { stored: four(), line: 'Du bist am Zug', right: 'mittel' },
    { stored: four({ stufe: 'schwer' }), ws: { reason: 'lastAction' }, line: 'Deine letzte Scheibe', right: 'schwer' },
    { stored: four({ amZug: 2 }), init: silentWorker, line: 'Der Rechner denkt' },
    { stored: four({ ende: 1 }), line: 'Gewonnen — gleich das nächste' },
    { stored: four({ ende: 2 }), line: 'Verloren — gleich das nächste' },
    { stored: four({ ende: 3 }), init: noWorker, line: 'Unentschieden — gleich das nächste', right: 'ohne Worker' },
  ],
  minen: [
    { stored: mines({ gelegt: false, felder: mines().felder.map((c) => ({ ...c, mine: false })) }), line: 'Klick öffnet, Wisch markiert' },
    { stored: mines(), line: 'Wisch setzt eine Fahne', right: '10 Minen' },
    { stored: mines({ gutschrift: 0 }), line: 'Ein Fehler war frei — der nächste nicht' },
    { stored: mines(), ws: { reason: 'lastAction' }, line: 'Dein letztes Feld' },
    { stored: mines({ ende: 1 }), line: 'Geräumt — gleich das nächste' },
    { stored: mines({ ende: 2 }), line: 'Auf eine Mine getreten — gleich das nächste' },
  ],
  chess: [
    { stored: chess(START), line: 'Du bist am Zug', right: '1. Zug' },
    { stored: chess(START), ws: { reason: 'lastAction' }, line: 'Dein letzter Zug' },
    { stored: chess('4k3/8/8/8/8/8/4q3/4K3 w - - 0 61'), line: 'Schach — du bist dran', right: '61. Zug' },
    { stored: chess(START, { mine: 'b' }), init: silentWorker, line: 'Der Gegner denkt' },
    {
      stored: chess(FOOLS_MATE),
      init: noWorker,
      line: 'Schachmatt — verloren — Klick für ein neues',
      right: 'ohne Worker',
      overlay: 'Schachmatt — verloren',
    },
    { stored: chess(FOOLS_MATE, { mine: 'b' }), line: 'Schachmatt! — Klick für ein neues', overlay: 'Schachmatt!' },
    { stored: chess('7k/5Q2/6K1/8/8/8/8/8 b - - 0 1'), line: 'Patt — Klick für ein neues', overlay: 'Patt' },
    {
      stored: chess('8/8/8/4k3/8/8/8/4K3 w - - 0 1'),
      line: 'Remis — zu wenig Material — Klick für ein neues',
      overlay: 'Remis — zu wenig Material',
    },
    {
      stored: chess('r1bqkbnr/pppppppp/2n5/8/8/2N5/PPPPPPPP/R1BQKBNR w KQkq - 4 3', { repeated: true }),
      init: noWorker,
      line: 'Remis — dreimal dieselbe Stellung — Klick für ein neues',
      right: 'ohne Worker',
      overlay: 'Remis — dreimal dieselbe Stellung',
    },
    {
      stored: chess('8/8/8/4k3/8/8/R7/4K3 w - - 100 180'),
      init: noWorker,
      line: 'Remis — Klick für ein neues',
      right: 'ohne Worker',
      overlay: 'Remis',
    },
  ],
}

for (const [width, height] of SIZES) {
  for (const [game, cases] of Object.entries(GAMES)) {
    for (const [i, c] of cases.entries()) {
      await check(
        `${game} at ${width}×${height}: "${c.line}"`,
        { width, height, init: holdEndings + (c.init ?? '') + gameHost(game, c.stored, c.ws ?? {}) },
        (page) => readsWhole(page, c, `${game}-${i}-${width}x${height}`),
      )
    }
  }
}

// The picker with the longest summaries of every game and a busy day in the today tile.
const LONGEST_SUMMARIES = {
  2048: { summary: 'vorbei bei 3932100 Punkten' },
  chess: { summary: 'remis — dreimal dieselbe stellung' },
  vier: { summary: 'der Rechner denkt' },
  ausfahrt: { summary: 'Zug 123 · mindestens 15' },
  minen: { summary: 'auf eine Mine getreten' },
}
for (const [width, height] of SIZES) {
  await check(
    `picker at ${width}×${height}: summaries and the today tile`,
    {
      width,
      height,
      init: hostStandIn({
        window_state: {
          sessionId: 's1',
          reason: 'lastAction',
          openedAt: 1,
          turnsToday: 1234,
          openedToday: 12345,
          longestTurnSec: 36000,
          shortestTurnSec: 4,
          keysReady: true,
          game: 'chess',
          onboarding: false,
        },
        game_load_all: LONGEST_SUMMARIES,
        game_load: null,
      }),
    },
    async (page) => {
      await page.locator('.tb-btn').first().click()
      await page.locator('.ptile-heute').waitFor()
      await page.waitForFunction(() => document.querySelectorAll('.pstand').length === 5)
      await readsWhole(page, { line: 'Ein Klick wählt aus', right: '5 Spiele' }, `picker-${width}x${height}`)
    },
  )
}

// The welcome screen over a game, with every reason's upper line.
for (const [width, height] of SIZES) {
  for (const [reason, line] of [
    ['working', '3932100 Punkte'],
    ['lastAction', '3932100 Punkte · letzter Wisch'],
    ['free', '3932100 Punkte'],
    ['manual', '3932100 Punkte'],
  ]) {
    await check(
      `welcome at ${width}×${height}, reason ${reason}`,
      {
        width,
        height,
        init: gameHost('2048', g2048(), { onboarding: true, reason }),
      },
      async (page) => {
        await page.locator('.willkommen').waitFor()
        await readsWhole(page, { line, right: 'Bestwert 3932100' }, `welcome-${reason}-${width}x${height}`)
      },
    )
  }
}

await finish()
