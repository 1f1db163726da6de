// The library benchmark in the real window (WebKitGTK, `vaelo --automation` over WebDriver):
// the window opens the interface from a server of this bench (the built interface of
// VAELO_BUILD_DIR, else a fresh build of this checkout, as the window scripts do with
// VAELO_E2E_DIST), signed in as the bench member, against a stand-in service on the service
// origin compiled into the interface that lists a synthetic library. Figures as in Chromium;
// the memory figure is the growth of the web process's resident memory, measured once the
// window has written the loaded library to its cache snapshot. The run script holds
// the service origin's port under the window tests' lock.
import { createServer } from 'node:http'
import { readFileSync, readdirSync } from 'node:fs'
import { loadBuildSettings } from '../../scripts/build-settings.js'
import { CORS, benchMember, emptyAnswer, interfaceDir, serveFiles, syntheticTracks, whatsNewVersion, workDir, finish } from '../lib/browser.mjs'
import { freePort, sleep, startDriver, windowEnv } from '../lib/window.mjs'
import { KEYSTROKES, expectedAnswers, firstRowsIn, keystrokesIn, printFigures, snapshotWrittenIn, webDriverScript } from './measure.mjs'

const settings = loadBuildSettings()
const binary = process.env.VAELO_HOST_BINARY
const SIZES = [10_000, 50_000]
const member = benchMember()
const work = workDir('library-window')

// The stand-in service: the library of the size being measured, every other list empty.
let tracksAnswer = JSON.stringify({ tracks: [] })
const service = createServer((req, res) => {
  if (req.method === 'OPTIONS') return res.writeHead(204, CORS).end()
  const path = new URL(req.url, 'http://x').pathname
  res.writeHead(200, { ...CORS, 'Content-Type': 'application/json' })
  res.end(path === '/api/tracks' ? tracksAnswer : JSON.stringify(emptyAnswer(member)))
})
const servicePort = Number(new URL(settings.serviceOrigin).port || 80)
await new Promise((ok, fail) => service.once('error', fail).listen(servicePort, '127.0.0.1', ok))

/** Resident memory of the web processes started under this bench (WebKit's page processes). */
function webProcessBytes() {
  const parents = new Map()
  const names = new Map()
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
      const close = stat.lastIndexOf(')')
      names.set(pid, stat.slice(stat.indexOf('(') + 1, close))
      parents.set(pid, stat.slice(close + 2).split(' ')[1])
    } catch {
      // gone meanwhile
    }
  }
  const mine = (pid) => {
    for (let p = pid; p && p !== '0'; p = parents.get(p)) if (p === String(process.pid)) return true
    return false
  }
  let bytes = 0
  for (const [pid, name] of names) {
    if (!name.startsWith('WebKitWebProces') || !mine(pid)) continue
    const rss = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))
    if (rss) bytes += Number(rss[1]) * 1024
  }
  return bytes
}

/** Polls the page expression `check` for up to `ms`: a loaded machine slows the window. */
async function waitFor(run, check, failure, ms = 120_000) {
  const end = Date.now() + ms
  while (!(await run(`arguments[0](${check})`))) {
    if (Date.now() > end) {
      const shows = await run(`arguments[0]((document.querySelector('main') ?? document.body).innerText.slice(0, 200))`)
      throw new Error(`${failure}; the window shows: ${JSON.stringify(shows)}`)
    }
    await sleep(200)
  }
}

const pages = await serveFiles(interfaceDir(work))
const origin = `http://localhost:${pages.address().port}`
const driver = await startDriver(windowEnv(work, { NO_AT_BRIDGE: '1' }))

try {
  const { session, run } = await driver.open(binary, await freePort(), { timeouts: { script: 120_000 } })
  const inPage = async (fn, arg) => {
    const answer = await run(webDriverScript(fn), [arg])
    if (answer?.error) throw new Error(answer.error)
    return answer.value
  }
  const go = (url) => driver.wd('POST', `/session/${session}/url`, { url })
  // The size Chromium measures at, so both draw the same page.
  await driver.wd('POST', `/session/${session}/window/rect`, { width: 1400, height: 900 })
  await go(`${origin}/`)
  await run(
    `const [key, version, done] = arguments
     localStorage.setItem('vaelo-desktop-key', key)
     localStorage.setItem('vaelo-whatsnew', version)
     done()`,
    [`${settings.keyPrefix}bench`, whatsNewVersion()],
  )
  for (const n of SIZES) {
    const data = syntheticTracks(n)
    tracksAnswer = JSON.stringify({ tracks: data })
    // A fresh load of the interface per size, so the library comes from the service anew.
    const loaded = Date.now()
    await go(`${origin}/?tracks=${n}#/library`)
    await waitFor(run, `!!document.querySelector('[data-testid="track-row"]')`, `the window never showed the library of ${n} tracks`, 60_000)
    const dialog = await run(
      `arguments[0]([...document.querySelectorAll('[role="dialog"], dialog[open]')].find((d) => d.getClientRects().length > 0 && getComputedStyle(d).visibility !== 'hidden')?.textContent ?? null)`,
    )
    if (dialog !== null) throw new Error(`a dialog covers the library page: ${dialog.slice(0, 80)}`)
    const settled = Date.now() + 15_000
    while (!(await inPage(snapshotWrittenIn, loaded))) {
      if (Date.now() > settled) {
        console.log(`library ${n.toLocaleString('en-US')} tracks, real window: the cache snapshot was not written within 15 s; measuring anyway`)
        break
      }
      await sleep(250)
    }
    await run(`window.location.hash = '/overview'; arguments[0]()`)
    await waitFor(run, `!document.querySelector('[data-testid="track-row"]')`, 'the window never left the library')
    await sleep(500)
    const before = webProcessBytes()
    const firstRows = await inPage(firstRowsIn)
    const rows = await run(`arguments[0](document.querySelectorAll('[data-testid="track-row"]').length)`)
    const keystrokes = await inPage(keystrokesIn, { count: KEYSTROKES, expected: expectedAnswers(data) })
    const growth = webProcessBytes() - before
    printFigures('real window', n, { firstRows, rows, keystrokes, memory: { label: 'web process memory growth', bytes: growth } })
  }
} finally {
  await driver.close()
  service.close()
  await finish({ server: pages, work })
}
