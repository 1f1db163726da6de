// Library benchmark in Chromium against a service answered in the browser. With the tracks
// already in the cache (the window opened "/library" once, then went elsewhere), it measures
// the in-app navigation back to "/library" until the first rows show, the time of one
// keystroke in the search field until the list shows that query's answer (filter + sort +
// render; p95) and until the field's next frame, how many rows are rendered, the page's heap growth, and the four exports against JSON.stringify.
import { loadBuildSettings } from '../../scripts/build-settings.js'
import {
  benchMember, benchPage, emptyAnswer, finish, launchChromium, median, p95, printLoadAverage, routeService, serveInterfaceAndPage, signedInPage, syntheticTracks, workDir,
} from '../lib/browser.mjs'

const settings = loadBuildSettings()
const work = workDir('library')
const SIZES = [10_000, 50_000]
const KEYSTROKES = 40
const KEY_QUERIES = ['n', 'ni', 'nig', 'nigh', 'night', 'night ', 'night d', 'night dr', 'night dri', 'night dr', 'night d', 'night', 'nig', 'n', '', 'c', 'ca', 'caf', 'café', 'caf', 'ca', 'c', '']

/** How many tracks the list shows for a query. */
function answerOf(tracks, query) {
  const q = query.trim().toLowerCase()
  return { count: tracks.filter((t) => t.title.toLowerCase().includes(q) || t.artistName.toLowerCase().includes(q)).length }
}

const member = benchMember()

function answerService(context, data) {
  const tracks = JSON.stringify({ tracks: data })
  return routeService(context, settings.serviceOrigin, (path) => (path === '/api/tracks' ? tracks : JSON.stringify(emptyAnswer(member))))
}

const fmt = (ms) => `${ms.toFixed(1)} ms`

async function measureLibrary(browser, origin, n) {
  const data = syntheticTracks(n)
  const { context, page } = await signedInPage(browser, { origin, keyPrefix: settings.keyPrefix, hash: '/library', answer: (c) => answerService(c, data) })
  await page.waitForSelector('[data-testid="track-row"]', { timeout: 120_000 })
  // A dialog over the page (the welcome wizard, an announcement) would be measured with it.
  const dialog = page.locator('[role="dialog"]:visible, dialog[open]')
  if (await dialog.count()) throw new Error(`a dialog covers the library page: ${(await dialog.first().textContent()).slice(0, 80)}`)
  await page.evaluate(() => (window.location.hash = '/overview'))
  await page.waitForFunction(() => !document.querySelector('[data-testid="track-row"]'))
  const cdp = await context.newCDPSession(page)
  await cdp.send('HeapProfiler.collectGarbage')
  const heap = async () => (await cdp.send('Runtime.getHeapUsage')).usedSize
  const before = await heap()

  const firstRows = await page.evaluate(
    () =>
      new Promise((done) => {
        const start = performance.now()
        const check = () => (document.querySelector('[data-testid="track-row"]') ? done(performance.now() - start) : requestAnimationFrame(check))
        window.location.hash = '/library'
        requestAnimationFrame(check)
      }),
  )
  const rows = await page.locator('[data-testid="track-row"]').count()
  // Each keystroke is timed twice: until the next frame (the field answers) and until the
  // frame in which the list shows that query's tracks, first row and count.
  const expected = KEY_QUERIES.map((query) => ({ query, ...answerOf(data, query) }))
  const keystrokes = await page.evaluate(
    async ({ count, expected }) => {
      const input = document.querySelector('input[aria-label="Search"]')
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set
      const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)))
      const shows = ({ query, count }) => {
        const grid = document.querySelector('[role="grid"][aria-label="Tracks"]')
        if (count === 0) return !grid && document.body.textContent.includes('No tracks match those filters.')
        if (grid?.getAttribute('aria-rowcount') !== String(count)) return false
        const q = query.trim().toLowerCase()
        const rows = [...grid.querySelectorAll('[data-testid="track-row"]')]
        return rows.length > 0 && rows.every((row) => row.querySelector('a').parentElement.textContent.toLowerCase().includes(q))
      }
      const field = []
      const list = []
      for (let i = 0; i < count; i++) {
        const want = expected[i % expected.length]
        const start = performance.now()
        set.call(input, want.query)
        input.dispatchEvent(new Event('input', { bubbles: true }))
        await frame()
        field.push(performance.now() - start)
        while (!shows(want)) {
          if (performance.now() - start > 10_000) throw new Error(`the list never showed "${want.query}"`)
          await frame()
        }
        list.push(performance.now() - start)
      }
      return { field, list }
    },
    { count: KEYSTROKES, expected },
  )
  await cdp.send('HeapProfiler.collectGarbage')
  const growth = (await heap()) - before
  await context.close()
  return { firstRows, rows, keystrokes, growth }
}

async function main() {
  const { server, origin } = await serveInterfaceAndPage('library', work)
  const browser = await launchChromium(['--enable-precise-memory-info'])
  try {
    printLoadAverage()
    const goals = { 10_000: 200, 50_000: 500 }
    for (const n of SIZES) {
      const r = await measureLibrary(browser, origin, n)
      console.log(
        `library ${n.toLocaleString('en-US')} tracks: first rows ${fmt(r.firstRows)} (goal ≤ ${goals[n]} ms, ratio ${(r.firstRows / goals[n]).toFixed(2)}); ` +
          `keystroke to list shown p95 ${fmt(p95(r.keystrokes.list))}, median ${fmt(median(r.keystrokes.list))} (goal ≤ 16 ms at 50,000, ratio ${(p95(r.keystrokes.list) / 16).toFixed(2)}); ` +
          `keystroke to field shown p95 ${fmt(p95(r.keystrokes.field))}; ` +
          `rendered rows ${r.rows} (goal ≤ 80); heap growth ${(r.growth / 1048576).toFixed(1)} MB (goal ≤ 40 MB)`,
      )
    }
    const { context, page } = await benchPage(browser, origin, 'runExports')
    const e = await page.evaluate(() => window.runExports(10_000, 5))
    for (const name of ['distributorCsv', 'splitsCsv', 'djPlaylistXml', 'm3u8Playlist']) {
      console.log(`export ${name} of 10,000 tracks: ${fmt(e[name])}, JSON.stringify ${fmt(e.json)}, ratio ${(e[name] / e.json).toFixed(2)} (goal ≤ 2)`)
    }
    await context.close()
  } finally {
    await finish({ browser, server, work })
  }
}

await main()
