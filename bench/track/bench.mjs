// Track page benchmark in Chromium against a service answered in the browser. With 50,000
// tracks in the cache (the window opened "/library" first), it clicks a row's title and times
// until the track page shows that track with its similar tracks; then it times
// `similarTracks` of one track over the same library.
import { loadBuildSettings } from '../../scripts/build-settings.js'
import {
  benchMember, benchPage, emptyAnswer, finish, launchChromium, median, p95, printLoadAverage, routeService, serveInterfaceAndPage, signedInPage, syntheticTracks, workDir,
} from '../lib/browser.mjs'

const settings = loadBuildSettings()
const work = workDir('track')
const N = 50_000
const OPENS = 12
const member = benchMember()

function answerService(context, n) {
  const tracks = syntheticTracks(n)
  const list = JSON.stringify({ tracks })
  const byId = new Map(tracks.map((t) => [t.id, t]))
  return routeService(context, settings.serviceOrigin, (path) => {
    const one = /^\/api\/tracks\/(trk_\d+)$/.exec(path)
    return path === '/api/tracks' ? list : one ? JSON.stringify({ track: byId.get(one[1]) }) : JSON.stringify(emptyAnswer(member))
  })
}

const fmt = (ms) => `${ms.toFixed(1)} ms`

async function measureOpen(browser, origin, n) {
  const { context, page } = await signedInPage(browser, { origin, keyPrefix: settings.keyPrefix, hash: '/library', answer: (c) => answerService(c, n) })
  await page.waitForSelector('[data-testid="track-row"]', { timeout: 120_000 })
  const times = []
  for (let i = 0; i < OPENS; i++) {
    const t = await page.evaluate(
      (i) =>
        new Promise((done, fail) => {
          const rows = document.querySelectorAll('[data-testid="track-row"]')
          const row = rows[i % rows.length]
          const link = row?.querySelector('a')
          const id = row?.getAttribute('data-track-id')
          if (!link || !id) return fail(new Error('no row link'))
          const start = performance.now()
          const shown = () =>
            document.querySelector(`[data-testid="track-page"][data-track-id="${id}"]`) &&
            (document.querySelector('[data-testid="similar-tracks"]') || document.body.textContent.includes('Tag this track and run analysis'))
          const check = () => (shown() ? done(performance.now() - start) : requestAnimationFrame(check))
          link.click()
          requestAnimationFrame(check)
        }),
      i,
    )
    times.push(t)
    await page.evaluate(() => (window.location.hash = '/library'))
    await page.waitForSelector('[data-testid="track-row"]')
  }
  await context.close()
  return times
}

async function main() {
  const { server, origin } = await serveInterfaceAndPage('track', work)
  const browser = await launchChromium()
  try {
    printLoadAverage()
    const opens = await measureOpen(browser, origin, N)
    console.log(
      `track page at ${N.toLocaleString('en-US')} cached tracks: click to rendered median ${fmt(median(opens))}, p95 ${fmt(p95(opens))} ` +
        `(goal ≤ 200 ms, ratio ${(p95(opens) / 200).toFixed(2)})`,
    )
    const { context, page } = await benchPage(browser, origin, 'runSimilar')
    const similar = await page.evaluate((n) => window.runSimilar(n, 30), N)
    console.log(
      `similarTracks over ${N.toLocaleString('en-US')} tracks: median ${fmt(median(similar))}, p95 ${fmt(p95(similar))} (goal ≤ 20 ms, ratio ${(p95(similar) / 20).toFixed(2)})`,
    )
    await context.close()
  } finally {
    await finish({ browser, server, work })
  }
}

await main()
