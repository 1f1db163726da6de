// Library benchmark in Chromium against a service answered in the browser. With the tracks
// already in the cache (the window opened "/library" once, then went elsewhere), it measures
// the in-app navigation back to "/library" until the first rows show, the time of one
// keystroke in the search field until the list shows that query's answer (filter + sort +
// render; p95) and until the field's next frame, how many rows are rendered, the page's heap
// growth, and the four exports against JSON.stringify, once the page has written the library
// to its cache snapshot. `window.mjs` measures the same in the real window.
import { loadBuildSettings } from '../../scripts/build-settings.js'
import { KEYSTROKES, expectedAnswers, firstRowsIn, keystrokesIn, printFigures, snapshotWrittenIn } from './measure.mjs'
import {
  benchMember, benchPage, emptyAnswer, finish, launchChromium, printLoadAverage, routeService, serveInterfaceAndPage, signedInPage, syntheticTracks, workDir,
} from '../lib/browser.mjs'

const settings = loadBuildSettings()
const work = workDir('library')
const SIZES = [10_000, 50_000]
const member = benchMember()

function answerService(context, data) {
  const tracks = JSON.stringify({ tracks: data })
  return routeService(context, settings.serviceOrigin, (path) => (path === '/api/tracks' ? tracks : JSON.stringify(emptyAnswer(member))))
}

const fmt = (ms) => `${ms.toFixed(1)} ms`

async function measureLibrary(browser, origin, n) {
  const data = syntheticTracks(n)
  const loaded = Date.now()
  const { context, page } = await signedInPage(browser, { origin, keyPrefix: settings.keyPrefix, hash: '/library', answer: (c) => answerService(c, data) })
  await page.waitForSelector('[data-testid="track-row"]', { timeout: 120_000 })
  const settled = Date.now() + 15_000
  while (!(await page.evaluate(snapshotWrittenIn, loaded))) {
    if (Date.now() > settled) throw new Error('the cache snapshot of the library was not written within 15 s')
    await page.waitForTimeout(250)
  }
  // A dialog over the page (the welcome wizard, an announcement) would be measured with it.
  const dialog = page.locator('[role="dialog"]:visible, dialog[open]')
  if (await dialog.count()) throw new Error(`a dialog covers the library page: ${(await dialog.first().textContent()).slice(0, 80)}`)
  await page.evaluate(() => (window.location.hash = '/overview'))
  await page.waitForFunction(() => !document.querySelector('[data-testid="track-row"]'))
  const cdp = await context.newCDPSession(page)
  await cdp.send('HeapProfiler.collectGarbage')
  const heap = async () => (await cdp.send('Runtime.getHeapUsage')).usedSize
  const before = await heap()

  const firstRows = await page.evaluate(firstRowsIn)
  const rows = await page.locator('[data-testid="track-row"]').count()
  const keystrokes = await page.evaluate(keystrokesIn, { count: KEYSTROKES, expected: expectedAnswers(data) })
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
    for (const n of SIZES) {
      const r = await measureLibrary(browser, origin, n)
      printFigures('Chromium', n, { ...r, memory: { label: 'heap growth', bytes: r.growth } })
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
