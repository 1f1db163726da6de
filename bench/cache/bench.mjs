// Cache benchmark: how fast the window shows the shell from a restored snapshot of 10,000
// and 50,000 tracks (200 peaks each) against an empty cache, how much the snapshot takes,
// and what one snapshot write costs after a small change with 50,000 tracks cached.
import { mkdtempSync, rmSync } from 'node:fs'
import { join } from 'node:path'
import { loadBuildSettings } from '../../scripts/build-settings.js'
import { benchMember, emptyAnswer, launchPersistent, median, routeService, serveInterfaceAndPage, workDir } from '../lib/browser.mjs'

const settings = loadBuildSettings()
const work = workDir('cache')
const RUNS = Number(process.env.CACHE_BENCH_RUNS ?? 5)
const SHELL_TEXT = 'Search tracks, vaelos, people'

const member = benchMember({ email: 'bench@example.com', avatarColor: '#2f4156', settings: { theme: 'dark', workflow: 'default', workspacePrompted: true } })

/** The service, answered in the browser: every list empty, the member onboarded. */
function answerService(context, counts) {
  const body = JSON.stringify(emptyAnswer(member, { tracks: [] }))
  return routeService(context, settings.serviceOrigin, (path) => {
    counts[path] = (counts[path] ?? 0) + 1
    return body
  })
}

function markShell(text) {
  const found = () =>
    [...document.querySelectorAll('button')].some((b) => b.textContent && b.textContent.includes(text))
  const observer = new MutationObserver(() => {
    if (window.__shellAt === undefined && found()) {
      window.__shellAt = performance.now()
      observer.disconnect()
    }
  })
  observer.observe(document, { childList: true, subtree: true })
}

const ms = (x) => `${x.toFixed(0)} ms`
const mb = (x) => `${(x / 1e6).toFixed(1)} MB`

async function withBrowser(origin, fn) {
  const dataDir = mkdtempSync(join(work, 'profile-'))
  const context = await launchPersistent(dataDir, { viewport: { width: 1280, height: 800 } },
    ['--disable-quic', '--disable-background-networking', '--disable-component-update', '--disable-sync'])
  try {
    const counts = {}
    await answerService(context, counts)
    await context.addInitScript(markShell, SHELL_TEXT)
    const page = context.pages()[0] ?? (await context.newPage())
    await page.goto(`${origin}/bench/`)
    await page.waitForFunction(() => 'benchCache' in globalThis)
    return await fn(page, counts)
  } finally {
    await context.close()
    rmSync(dataDir, { recursive: true, force: true })
  }
}

async function shellTimes(origin, tracks) {
  return withBrowser(origin, async (page, counts) => {
    const times = []
    const stored = tracks
      ? await page.evaluate((n) => globalThis.benchCache.seed(n, 3_600_000), tracks)
      : await page.evaluate(() => globalThis.benchCache.clear())
    // The first load warms the page's files; it is not counted.
    for (let run = 0; run <= RUNS; run++) {
      if (!tracks) {
        await page.goto(`${origin}/bench/`)
        await page.waitForFunction(() => 'benchCache' in globalThis)
        await page.evaluate(() => globalThis.benchCache.clear())
      }
      for (const key of Object.keys(counts)) delete counts[key]
      await page.goto(`${origin}/`, { waitUntil: 'commit' })
      await page.waitForFunction(() => window.__shellAt !== undefined, null, { timeout: 120_000 })
      if (run > 0) times.push(await page.evaluate(() => window.__shellAt))
    }
    return { median: median(times), times, stored, trackLoads: counts['/api/tracks'] ?? 0, meLoads: counts['/api/me'] ?? 0 }
  })
}

async function writeCosts(origin, tracks) {
  return withBrowser(origin, async (page) => {
    const seeded = await page.evaluate((n) => globalThis.benchCache.seed(n), tracks)
    const costs = await page.evaluate(() => globalThis.benchCache.writeCosts(5))
    return { seeded, ...costs }
  })
}

let server
try {
  const served = await serveInterfaceAndPage('cache', work, '127.0.0.1')
  server = served.server
  const origin = served.origin

  const empty = await shellTimes(origin, 0)
  console.log(`shell visible, empty cache:            ${ms(empty.median)} (median of ${RUNS}; /api/me loads: ${empty.meLoads})`)
  for (const n of [10_000, 50_000]) {
    const r = await shellTimes(origin, n)
    console.log(
      `shell visible, restored ${String(n).padStart(6)} tracks:  ${ms(r.median)} (x${(r.median / empty.median).toFixed(2)} of empty; ` +
        `library JSON ${mb(r.stored.jsonBytes)}, first snapshot write ${ms(r.stored.writeMs)}; /api/me loads: ${r.meLoads}, /api/tracks loads: ${r.trackLoads})`,
    )
  }

  const w = await writeCosts(origin, 50_000)
  const small = median(w.small)
  const whole = median(w.whole)
  console.log(`restore alone, 50000 tracks:            ${ms(w.restoreMs)} (before the first screen ${ms(w.firstMs)}: reading ${ms(w.readMs)}, parsing ${ms(w.parseMs)}; after it, parsing the library ${ms(w.deferredParseMs)})`)
  console.log(`stored size (IndexedDB usage):          ${w.usage === null ? 'n/a' : mb(w.usage)} (library as JSON ${mb(w.seeded.jsonBytes)}; local storage holds 5 MiB)`)
  console.log(`snapshot write after one polled change: ${small.toFixed(1)} ms (median of ${w.small.length})`)
  console.log(`  rewriting the library too would take: ${ms(whole)} (x${(whole / Math.max(small, 0.1)).toFixed(0)}); serializing the whole cache as JSON alone: ${ms(median(w.serialize))}`)
} finally {
  server?.close()
  rmSync(work, { recursive: true, force: true })
}
