// Opens the built page (dist/) in its browser preview in headless Chromium and checks what a
// person sees: title bar, status texts per reason, picker with the today tile, welcome screen.
// Serving, the browser and the runner are in harness.mjs; screenshots go to test-results/.
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { attr, b64, openPreview, results, text } from './harness.mjs'

const { check, finish } = await openPreview('preview test')

await check('title bar, field and demo labels', {}, async (page) => {
  assert.equal(await text(page, '.wordmark'), 'LUMATRELLIS')
  assert.equal(await page.getByRole('button', { name: 'Spiel auswählen' }).count(), 1)
  assert.equal(await page.getByRole('button', { name: 'Fenster schließen' }).count(), 1)
  assert.equal(await text(page, '.status-top'), 'Claude arbeitet')
  const box = await page.locator('.field').boundingBox()
  assert.equal(box.width, 352)
  assert.equal(box.height, 352)
  const bar = await page.locator('.titlebar').boundingBox()
  assert.equal(bar.height, 32)
  const status = await page.locator('.statusbar').boundingBox()
  assert.deepEqual([status.x, status.width, status.height, 480 - status.y - status.height], [16, 352, 48, 16])
  // The close button does nothing in the preview, but must not fail either.
  await page.getByRole('button', { name: 'Fenster schließen' }).click()
  await page.screenshot({ path: join(results, 'preview-default.png') })
})

for (const [reason, label, hollow] of [
  ['working', 'Claude arbeitet', 'false'],
  ['lastAction', 'Noch eine Aktion', 'true'],
  ['free', 'Freimodus', 'false'],
  ['manual', 'Bereit', 'true'],
  ['schlafen', 'Claude arbeitet', 'false'],
]) {
  await check(`status for reason ${reason}`, { query: `?reason=${reason}` }, async (page) => {
    await page.waitForFunction((want) => document.querySelector('.status-top')?.textContent === want, label)
    assert.equal(await attr(page, '.titlebar .dot', 'data-hollow'), hollow)
    assert.equal(await attr(page, '.statusbar .dot', 'data-hollow'), hollow)
    if (reason === 'lastAction') await page.screenshot({ path: join(results, 'preview-lastAction.png') })
  })
}

await check('picker with the today tile', {
  query: `?picker=1&all=${encodeURIComponent(b64({ '2048': { summary: 'Größte Kachel 64' } }))}`,
}, async (page) => {
  await page.locator('.ptile-heute').waitFor()
  const games = await page.locator('button.ptile').count()
  assert.equal(await text(page, '.status-top'), 'Auswahl')
  assert.equal(await text(page, '.status-bottom'), 'Ein Klick wählt aus')
  assert.equal(await text(page, '.status-right'), `${games} Spiele`)
  assert.equal(await attr(page, '[aria-label="Spiel auswählen"]', 'data-on'), 'true')
  const lines = await page.locator('.ptile-heute > div').allInnerTexts()
  assert.deepEqual(lines, ['HEUTE', '7.', 'Turn', '14× aufgegangen', '6:20 · 0:04'])
  const tiles = await page.locator('.picker > .ptile').count()
  assert.equal(tiles % 3, 0, 'the last row is filled')
  const today = await page.locator('.ptile-heute').boundingBox()
  assert.ok(today.width > 100 && today.width < 120, `today tile ${today.width} wide`)
  await page.screenshot({ path: join(results, 'preview-picker.png') })
  await page.getByRole('button', { name: 'Spiel auswählen' }).click()
  assert.equal(await page.locator('.picker').count(), 0)
  assert.equal(await text(page, '.status-top'), 'Claude arbeitet')
})

await check('welcome screen', { query: '?onboarding=1' }, async (page) => {
  const overlay = page.locator('.willkommen')
  await overlay.waitFor()
  assert.equal(await text(page, '.willkommen .over-title'), 'LUMATRELLIS IST DA')
  assert.equal(
    await overlay.locator('p').first().textContent(),
    'Das Plugin ist eingerichtet. Öffne eine Claude-Sitzung neu — laufende bekommen die Hooks nicht mehr mit — und tippe !trell. Oder das Fenster spielt gleich in jeder Sitzung von selbst mit:',
  )
  assert.equal(await text(page, '.willkommen b'), '!trell')
  assert.deepEqual(await overlay.locator('.wahl-btn').allInnerTexts(), ['Immer automatisch', 'Nur auf Zuruf'])
  assert.equal(await overlay.locator('.wahl-btn[data-primaer]').innerText(), 'Immer automatisch')
  assert.equal(
    await overlay.locator('.willkommen-klein').textContent(),
    'Gespielt wird mit der Maus, Wischen geht immer. Pfeiltasten gehen zusätzlich, solange der Zeiger über dem Fenster steht.',
  )
  assert.equal(await text(page, '.willkommen .over-hint'), '!trell always / only-here ändert es später')
  const [a, b] = await overlay.locator('.wahl-btn').evaluateAll((els) => els.map((e) => e.getBoundingClientRect().width))
  assert.ok(Math.abs(a - b) < 0.5, 'choice buttons have equal width')
  await page.waitForTimeout(300)
  await page.screenshot({ path: join(results, 'preview-welcome.png') })
  // A click only tells the host; the screen stays until the host says onboarding is done.
  await overlay.getByRole('button', { name: 'Nur auf Zuruf' }).click()
  assert.equal(await overlay.count(), 1)
})

await check('welcome screen in a low window hides the small print', { query: '?onboarding=1', width: 280, height: 400 }, async (page) => {
  await page.locator('.willkommen').waitFor()
  assert.equal(await page.locator('.willkommen-klein').isVisible(), false)
  assert.equal((await page.locator('.field').boundingBox()).width, 248)
  await page.screenshot({ path: join(results, 'preview-welcome-small.png') })
})

await check('reduced motion makes the step 0 ms', { reducedMotion: 'reduce' }, async (page) => {
  const takt = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--takt').trim())
  assert.ok(['0ms', '0s'].includes(takt), `--takt is ${takt}`)
  const duration = await page.evaluate(() => getComputedStyle(document.querySelector('.tb-btn')).transitionDuration)
  assert.equal(duration, '0s')
})

await check('a drag on the wordmark and a press on a button cause no error', {}, async (page) => {
  const mark = await page.locator('.wordmark').boundingBox()
  await page.mouse.move(mark.x + 5, mark.y + 5)
  await page.mouse.down()
  await page.mouse.move(mark.x + 40, mark.y + 30, { steps: 4 })
  await page.mouse.up()
  await page.getByRole('button', { name: 'Spiel auswählen' }).click()
  assert.equal(await page.locator('.picker').count(), 1)
})

await check('both opponent workers start as module workers under the policy and answer the envelope', {}, async (page) => {
  const replies = await page.evaluate(async () => {
    // The worker files are named in the main script, where the games create them.
    const main = document.querySelector('script[type="module"]').src
    const source = await (await fetch(main)).text()
    const names = [...new Set(source.match(/(engine|opponent)\.worker-[\w-]+\.js/g))]
    return Promise.all(
      names.map(
        (name) =>
          new Promise((resolve) => {
            const worker = new Worker(new URL(`./assets/${name}`, location.href), { type: 'module' })
            worker.onmessage = (event) => resolve([name.split('-')[0], event.data])
            worker.onerror = () => resolve([name.split('-')[0], 'error'])
            worker.postMessage({ nr: 7, frage: { fen: 'x' } })
          }),
      ),
    )
  })
  assert.deepEqual(replies.sort(), [
    ['engine.worker', { nr: 7, antwort: null }],
    ['opponent.worker', { nr: 7, antwort: null }],
  ])
})

await finish()
