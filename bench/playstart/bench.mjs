// Time from a click on a stored track to the first `playing` event, measured in the page
// from the click event's time stamp: the track (a 60 s stereo WAV, about 10 MB) sits in
// Cache Storage as the offline store keeps it, and the click handler does what the player
// does with an offline copy (match, blob address, play). The same page is clicked in the
// real window (WebKitGTK over WebDriver, a real input event) and in Chromium (Playwright).
// Then the same through the player itself (player.mjs): a library row's click on a stored
// 10 MB MP3 and 60 MB WAV and their first plays, each against a bare <audio> on the same
// address, in both browsers against the local service. PLAYSTART_BENCH_ONLY=player skips
// the first part; PLAYSTART_PLAYER_CHROMIUM_ONLY=1 runs the player part in Chromium alone.
import { spawn } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { chromium } from 'playwright-core'
import { freePort, sleep, startDriver, until, windowEnv } from '../lib/window.mjs'
import { whatsNewVersion } from '../lib/browser.mjs'
import { measurePlayer, offlinePlays, startService, webProcessMemory } from './player.mjs'

const WARMUP = 3
const RUNS = Number(process.env.PLAYSTART_BENCH_RUNS ?? 15)
const SECONDS = Number(process.env.PLAYSTART_BENCH_SECONDS ?? 60)
const binary = process.env.VAELO_HOST_BINARY
// "player" measures only through the player.
const ONLY = process.env.PLAYSTART_BENCH_ONLY
const PLAYER_RUNS = Number(process.env.PLAYSTART_PLAYER_RUNS ?? 5)
// Stored copies played offline in a row in the real window, after everything else.
const OFFLINE_PLAYS = Number(process.env.PLAYSTART_OFFLINE_PLAYS ?? 200)
const serverBinary = process.env.VAELO_SERVER_BINARY
const servicePort = Number(new URL(JSON.parse(readFileSync(process.env.VAELO_SETTINGS, 'utf8')).serviceOrigin).port)

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
const p90 = (xs) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * 0.9))]

// Runs in the page: stores the track and adds the button whose click plays it.
const SETUP = `
  const seconds = ${SECONDS}
  const done = arguments[arguments.length - 1]
  ;(async () => {
    const rate = 44100, n = rate * seconds, buf = new ArrayBuffer(44 + n * 4), v = new DataView(buf)
    const put = (o, s) => { for (let i = 0; i < s.length; i++) v.setUint8(o + i, s.charCodeAt(i)) }
    put(0, 'RIFF'); v.setUint32(4, 36 + n * 4, true); put(8, 'WAVEfmt '); v.setUint32(16, 16, true)
    v.setUint16(20, 1, true); v.setUint16(22, 2, true); v.setUint32(24, rate, true); v.setUint32(28, rate * 4, true)
    v.setUint16(32, 4, true); v.setUint16(34, 16, true); put(36, 'data'); v.setUint32(40, n * 4, true)
    for (let i = 0; i < n; i++) { const s = Math.round(Math.sin(2 * Math.PI * 220 * i / rate) * 6000); v.setInt16(44 + i * 4, s, true); v.setInt16(46 + i * 4, s, true) }
    const cache = await caches.open('vaelo-playstart-bench')
    await cache.put('/offline/track.wav', new Response(buf, { headers: { 'Content-Type': 'audio/wav' } }))
    const audio = new Audio()
    window.benchTimes = []
    const button = document.createElement('button')
    button.id = 'bench-play'
    button.textContent = 'Play stored track'
    Object.assign(button.style, { position: 'fixed', left: '20px', top: '20px', zIndex: 99999, padding: '12px' })
    button.addEventListener('click', async (event) => {
      const clicked = event.timeStamp
      audio.addEventListener('playing', () => window.benchTimes.push(performance.now() - clicked), { once: true })
      const response = await (await caches.open('vaelo-playstart-bench')).match('/offline/track.wav')
      const previous = audio.src
      audio.src = URL.createObjectURL(await response.blob())
      audio.play().then(() => previous && URL.revokeObjectURL(previous),
        (e) => window.benchTimes.push('refused ' + e.name + ' on click ' + (window.benchTimes.length + 1)))
    })
    window.benchStop = () => { audio.pause() }
    document.body.append(button)
    done('ready')
  })().catch((e) => done('error ' + e))`

async function waitForTimes(read, count) {
  for (let i = 0; i < 200; i++) {
    const times = await read()
    if (times.length >= count) return times
    await sleep(50)
  }
  throw new Error('no "playing" event after a click')
}

async function measure(label, setup, click, read, stop) {
  const ready = await setup()
  if (ready !== 'ready') throw new Error(`${label}: ${ready}`)
  for (let i = 0; i < WARMUP + RUNS; i++) {
    await click()
    await waitForTimes(read, i + 1)
    await stop()
    await sleep(150)
  }
  const times = await read()
  const bad = times.find((t) => typeof t !== 'number')
  if (bad) throw new Error(`${label}: ${bad}`)
  return times.slice(WARMUP)
}

const home = mkdtempSync(join(tmpdir(), 'vaelo-playstart-bench-'))
const env = windowEnv(home, { NO_AT_BRIDGE: '1' })
const windowPort = await freePort()
const servePort = await freePort()
const driver = await startDriver(env)
const documents = spawn(binary, ['--serve-only', '--port', String(servePort)], { env, stdio: 'ignore' })

let browser
let service
try {
  const { session, run } = await driver.open(binary, windowPort, { timeouts: { script: 60_000 } })
  await until(run, "arguments[0](document.readyState === 'complete')", 'the window never loaded its page')
  let buttonId
  const webkit = ONLY === 'player' ? null : await measure(
    'real window',
    () => run(SETUP),
    async () => {
      buttonId ??= Object.values(await driver.wd('POST', `/session/${session}/element`, { using: 'css selector', value: '#bench-play' }))[0]
      await driver.wd('POST', `/session/${session}/element/${buttonId}/click`, {})
    },
    () => run('arguments[0](window.benchTimes)'),
    () => run('window.benchStop(); arguments[0]()'),
  )

  // Rows are double-clicked from script in the player part: no user gesture to start sound.
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'] })
  const page = await browser.newPage()
  await page.goto(`http://localhost:${servePort}/`)
  const chrome = ONLY === 'player' ? null : await measure(
    'Chromium',
    () => page.evaluate(`new Promise((resolve) => { const args = [resolve]; (function () { ${SETUP} }).apply(null, args) })`),
    () => page.click('#bench-play'),
    () => page.evaluate('window.benchTimes'),
    () => page.evaluate('window.benchStop()'),
  )

  // Through the player: the same member signed in on the library in both browsers.
  service = await startService({ serverBinary, port: servicePort, work: home, corsOrigins: [`http://localhost:${windowPort}`, `http://localhost:${servePort}`] })
  const signIn = `localStorage.setItem('vaelo-desktop-key', ${JSON.stringify(service.key)}); localStorage.setItem('vaelo-whatsnew', ${JSON.stringify(whatsNewVersion())}); location.hash = '#/library'; location.reload(); arguments[arguments.length - 1]('')`
  await run(signIn)
  await sleep(500)
  const f = (n) => n.toFixed(1).padStart(7)
  const ratio = (a, b) => `${(a / b).toFixed(2)}×`
  const report = (name, result) => {
    for (const [kind, label] of [['mp3', '10 MB MP3'], ['wav', '60 MB WAV']]) {
      const r = result[kind]
      // A bare element that could not play is reported, not counted.
      const bare = r.bare.filter((t) => typeof t === 'number')
      const anchor = bare.length
        ? `bare <audio> ${f(median(bare))} ms, ratio ${ratio(median(r.stored), median(bare))} (goal <= 1.2×)`
        : `bare <audio> failed (${r.bare[0]?.failed})`
      const refused = r.refused ? ` (${r.refused} of ${r.stored.length} played from the service's address: the element refused the stored copy)` : ''
      console.log(`  ${name.padEnd(23)} stored ${label}: player ${f(median(r.stored))} ms, ${anchor}${refused}`)
      // The player keeps one element for the window's life: the same start on a bare element
      // that played another track before shows what that element costs by itself.
      const kept = r.kept.filter((t) => typeof t === 'number')
      if (kept.length) console.log(`  ${name.padEnd(23)} stored ${label}: bare <audio> kept across plays ${f(median(kept))} ms, player against it ${ratio(median(r.stored), median(kept))}`)
      const streamed = typeof r.streamed === 'number' ? `bare <audio> streaming ${f(r.streamed)} ms` : `bare <audio> streaming failed (${r.streamed.failed})`
      const first = typeof r.first === 'number' ? `player ${f(r.first)} ms` : `player failed (${r.first.failed})`
      const both = typeof r.first === 'number' && typeof r.streamed === 'number' ? `, ratio ${ratio(r.first, r.streamed)}` : ''
      console.log(`  ${name.padEnd(23)} first play, ${label} not stored (downloaded whole first): ${first}, ${streamed}${both}`)
    }
  }
  console.log(`click on a library row to the player's first "playing", against a bare <audio> in the same page (stored: median of ${PLAYER_RUNS})`)
  if (process.env.PLAYSTART_PLAYER_CHROMIUM_ONLY !== '1') {
    // Stored copies kept ready to play may sit in the web process's memory: shown beside.
    const before = webProcessMemory(driver.pid)
    report('real window (WebKitGTK)', await measurePlayer('real window', run, service, PLAYER_RUNS))
    const after = webProcessMemory(driver.pid)
    console.log(`  real window (WebKitGTK) web process resident memory: ${before.toFixed(0)} MB on the library, ${after.toFixed(0)} MB after the plays`)
  }
  const chromePage = await browser.newPage()
  await chromePage.goto(`http://localhost:${servePort}/`)
  await chromePage.evaluate(([key, seen]) => {
    localStorage.setItem('vaelo-desktop-key', key)
    localStorage.setItem('vaelo-whatsnew', seen)
  }, [service.key, whatsNewVersion()])
  // Only the hash changes: the page must load again to read the key.
  await chromePage.goto(`http://localhost:${servePort}/#/library`)
  await chromePage.reload()
  await chromePage.waitForFunction(() => document.querySelector('audio[data-vaelo-player]'), null, { timeout: 60_000 }).catch(async (e) => {
    await chromePage.screenshot({ path: join(tmpdir(), 'vaelo-playstart-chromium.png') })
    throw e
  })
  const evaluate = (script) => chromePage.evaluate(`new Promise((resolve) => { const args = [resolve]; (function () { ${script} }).apply(null, args) })`)
  report('Chromium', await measurePlayer('Chromium', evaluate, service, PLAYER_RUNS))

  if (process.env.PLAYSTART_PLAYER_CHROMIUM_ONLY !== '1' && OFFLINE_PLAYS > 0) {
    // Last: it stops the service. The two stored copies (10 MB MP3, small WAV) alternate.
    const offline = await offlinePlays(run, service, OFFLINE_PLAYS)
    console.log('')
    console.log(`${OFFLINE_PLAYS} offline plays of stored copies in a row, real window (WebKitGTK), click to "playing":`)
    console.log(`  ${offline.times.length} played, ${offline.failures.length} failed, ${offline.again} refused copies read again under a new address; median ${f(median(offline.times))} ms, p90 ${f(p90(offline.times))} ms`)
    for (const failure of offline.failures.slice(0, 5)) console.log(`  failed: ${failure}`)
    if (offline.failures.length) process.exitCode = 1
  }

  if (webkit && chrome) {
    console.log('')
    console.log(`click on a stored track to the first "playing" event (${SECONDS} s stereo WAV in Cache Storage), ${RUNS} clicks after ${WARMUP} warm-up`)
    console.log(`  real window (WebKitGTK)   median ${f(median(webkit))} ms   p90 ${f(p90(webkit))} ms`)
    console.log(`  Chromium (same page)      median ${f(median(chrome))} ms   p90 ${f(p90(chrome))} ms`)
    console.log(`  ratio real window / Chromium (medians): ${(median(webkit) / median(chrome)).toFixed(2)}×`)
  }
} catch (error) {
  console.error(error)
  process.exitCode = 1
} finally {
  if (browser) await browser.close().catch(() => {})
  await service?.stop()
  await driver.close()
  documents.kill()
  // The window may still be writing its caches under the scratch home for a moment.
  await sleep(1000)
  try {
    rmSync(home, { recursive: true, force: true, maxRetries: 5 })
  } catch (error) {
    console.error(`playstart bench: could not remove ${home}: ${error.message}`)
  }
}
