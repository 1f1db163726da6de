// The WebDriver half of offline_window_test.sh.
import { spawn } from 'node:child_process'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { expect, fail, openWindow, sleep } from './window_driver.mjs'

const env = (name) => process.env[`OFFLINE_WINDOW_${name}`]
const [driver, vaelo, port, service, key, pages] = ['DRIVER', 'VAELO', 'PORT', 'SERVICE', 'KEY', 'PAGES'].map(env)
const LOADS = Number(env('LOADS') ?? 8)
const PLAYS = Number(env('PLAYS') ?? 25)

const w = await openWindow({ driver, vaelo, port, trace: 'OFFLINE_WINDOW_TRACE', waitMs: 30000 })
const page = (expression) => w.script(`arguments[0]((() => { ${expression} })())`)
const until = (what, expression, ms = 30000) => w.until(what, () => page(`try { return ${expression} } catch { return false }`), ms)
const go = (url) => w.wd('POST', `${w.at}/url`, { url })
const shot = async (name) => writeFileSync(join(env('SHOTS'), `${name}.png`), Buffer.from(await w.wd('GET', `${w.at}/screenshot`), 'base64'))
// The sidebar's drawer also carries role="dialog": look for the edit dialog itself.
const EDIT_CLOSED = `![...document.querySelectorAll('[role="dialog"]')].some((d) => d.textContent.includes('Track details'))`
const ROWS = `document.querySelectorAll('[data-testid="page"] [data-testid="track-row"]').length === 2`

await go(`${pages}/`)
await w.script(`localStorage.setItem('vaelo-desktop-key', arguments[0]); localStorage.setItem('vaelo-whatsnew', '0.8.0'); arguments[1]()`, [key])

// The first load, again and again; every other one with no snapshot to start from.
for (let i = 1; i <= LOADS; i++) {
  if (i % 2) await w.script(`const done = arguments[0]; const r = indexedDB.deleteDatabase('vaelo-desktop-cache'); r.onsuccess = r.onerror = r.onblocked = () => done()`)
  await go(`${pages}/?load=${i}#/library`)
  await until(`load ${i} shows the library`, ROWS, 40000)
}

// Both tracks played once online: the play cache keeps their copies.
const AUDIO = `document.querySelector('audio[data-vaelo-player]')`
const dblclick = (title) => page(`const link = [...document.querySelectorAll('[data-testid="page"] [data-testid="track-row"] a')].find((a) => a.textContent.trim() === ${JSON.stringify(title)}); link?.closest('[data-testid="track-row"]').dispatchEvent(new MouseEvent('dblclick', { bubbles: true })); return Boolean(link)`)
const playing = (title) => `document.querySelector('[data-testid=player-title]')?.textContent === ${JSON.stringify(title)} && !${AUDIO}.paused && ${AUDIO}.currentTime > 0.05 && !${AUDIO}.error`
for (const title of ['Ember', 'Tide']) {
  await dblclick(title)
  await until(`${title} plays online`, playing(title))
}
await w.until('both copies stored', () => w.script(`caches.open('vaelo-audio-v1').then((c) => c.keys()).then((k) => arguments[0](k.length === 2), () => arguments[0](false))`))

// Offline: the service stops; the window notices at its next request.
process.kill(Number(env('SERVICE_PID')))
await sleep(300)
await page(`window.dispatchEvent(new Event('offline')); return true`)
await until('the offline bar shows', `document.querySelector('[data-testid="sync-status"]')?.textContent.startsWith('Offline')`)

// The bar has its own row: the header starts below it and nothing is clipped.
const layout = await page(`const bar = document.querySelector('[data-testid="sync-status"]').getBoundingClientRect(); const header = document.querySelector('header').getBoundingClientRect(); return { bar: bar.bottom, header: header.top }`)
if (!(layout.header >= layout.bar - 0.5)) fail(`the header starts under the bar: ${JSON.stringify(layout)}`)

// Stored copies play offline, many times in a row, without a failure.
const refused = []
for (let i = 0; i < PLAYS; i++) {
  const title = i % 2 ? 'Tide' : 'Ember'
  await dblclick(title)
  const end = Date.now() + 20000
  // Sounded from the stored copy: moved past its start with no error on the element.
  const sounded = `document.querySelector('[data-testid=player-title]')?.textContent === ${JSON.stringify(title)} && (${AUDIO}.getAttribute('src') || '').startsWith('blob:') && ${AUDIO}.currentTime > 0.05 && !${AUDIO}.error`
  while (!(await page(`try { return ${sounded} } catch { return false }`))) {
    if (Date.now() > end) fail(`offline play ${i + 1} (${title}) never sounded: ${JSON.stringify(await page(`const a = ${AUDIO}; return { title: document.querySelector('[data-testid=player-title]')?.textContent, src: (a.getAttribute('src') || '').slice(0, 60), paused: a.paused, time: a.currentTime, error: a.error && [a.error.code, a.error.message], ready: a.readyState, network: a.networkState }`))}`)
    await sleep(100)
  }
  const src = await page(`return ${AUDIO}.getAttribute('src') || ''`)
  if (!src.startsWith('blob:')) refused.push(src)
}
if (refused.length) fail(`offline plays took addresses other than stored copies: ${refused.join(', ')}`)
await page(`${AUDIO}.pause(); return true`)

// An edit saved offline: the dialog closes, the row says it waits, the bar counts it.
await w.click('the row menu', `//*[@data-testid="page"]//*[@data-testid="track-row"][.//a[normalize-space()="Ember"]]//button[@aria-label="More"]`)
await w.click('Edit details', `//*[@role="menuitem"][normalize-space()="Edit details"]`)
const title = await w.element('the title field', `//*[@role="dialog"]//input[@placeholder="Track title"]`)
await w.wd('POST', `${w.at}/element/${title}/clear`, {})
await w.wd('POST', `${w.at}/element/${title}/value`, { text: 'Ember (edit)' })
await w.click('Save changes', `//*[@role="dialog"]//button[normalize-space()="Save changes"]`)
await until('the dialog closes once the change waits', EDIT_CLOSED, 5000)
await until('the bar counts the waiting change', `document.querySelector('[data-testid="sync-status"]').textContent.endsWith('· 1 queued')`)
await until('the row marks the waiting change', `!!document.querySelector('[data-testid="track-row"] [data-testid="waiting-mark"]')`)
await shot('offline-edit-waiting')
// No optimistic title: the row still shows the service's.
expect('the row title while waiting', await page(`return [...document.querySelectorAll('[data-testid="page"] [data-testid="track-row"] a')].map((a) => a.textContent.trim()).sort()`), ['Ember', 'Tide'])

// Cancel and Escape are never blocked offline.
await w.click('the row menu', `//*[@data-testid="page"]//*[@data-testid="track-row"][.//a[normalize-space()="Tide"]]//button[@aria-label="More"]`)
await w.click('Edit details', `//*[@role="menuitem"][normalize-space()="Edit details"]`)
await w.element('the dialog', `//*[@role="dialog"][.//input[@placeholder="Track title"]]`)
await w.wd('POST', `${w.at}/actions`, { actions: [{ type: 'key', id: 'k', actions: [{ type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }] }] })
await until('Escape closes the dialog', EDIT_CLOSED, 5000)

// The service answers again: the change goes out and the page shows the new title.
const restarted = spawn(env('SERVER'), ['serve', '--port', new URL(service).port, '--data', env('DATA'), '--cors-origin', `http://localhost:${port}`, '--cors-origin', pages], { stdio: 'ignore' })
try {
  await until('the renamed track shows once the service has it', `[...document.querySelectorAll('[data-testid="page"] [data-testid="track-row"] a')].some((a) => a.textContent.trim() === 'Ember (edit)')`, 60000)
  await until('the bar goes', `!document.querySelector('[data-testid="sync-status"]')`)
  const tracks = await (await fetch(`${service}/api/tracks`, { headers: { Authorization: `Bearer ${key}` } })).json()
  expect('titles at the service', tracks.tracks.map((t) => t.title).sort(), ['Ember (edit)', 'Tide'])
} finally {
  restarted.kill()
}
await w.wd('DELETE', w.at, undefined, { allowError: true })
