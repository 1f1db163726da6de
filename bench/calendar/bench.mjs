// Calendar benchmark in Chromium against a service answered in the browser: the page
// "/calendar" with 5,000 entries over two years, then with none; each run switches the month
// forward and back and reads the script time Chromium spent per switch (CDP ScriptDuration),
// until the next frame. Prints medians, the p95 and the ratio against the empty calendar.
import { loadBuildSettings } from '../../scripts/build-settings.js'
import {
  benchMember, emptyAnswer, finish, interfaceDir, launchChromium, median, p95, routeService, serveFiles, signedInPage, workDir,
} from '../lib/browser.mjs'

const settings = loadBuildSettings()
const work = workDir('calendar')
const ENTRIES = 5_000
const SWITCHES = 24
const GOAL_MS = 16

const TYPE_IDS = ['release', 'deadline', 'tour', 'followup', 'custom']

function eventsJson(n, now) {
  const events = Array.from({ length: n }, (_, i) => {
    // Spread over the year before and the year after the current month.
    const d = new Date(now.getFullYear(), now.getMonth() - 12, 1 + (i % 730))
    const day = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`
    return {
      id: `evt_${i}`,
      title: `Entry ${i}`,
      type: TYPE_IDS[i % 5],
      color: null,
      startDate: i % 4 === 0 ? `${day}T18:30:00Z` : day,
      client: i % 3 ? `Client ${i % 40}` : null,
      notes: null,
      remindDaysBefore: i % 2 ? [1] : [],
      source: i % 10 === 0 ? 'share' : 'event',
    }
  })
  return JSON.stringify({ events })
}

const member = benchMember()

function answerService(context, n) {
  const events = eventsJson(n, new Date())
  return routeService(context, settings.serviceOrigin, (path) =>
    path === '/api/calendar'
      ? events
      : path === '/api/google/status'
        ? JSON.stringify({ connected: false, email: null })
        : JSON.stringify(emptyAnswer(member, { features: { calendar: true }, tracks: [], events: undefined })),
  )
}

const fmt = (ms) => `${ms.toFixed(2)} ms`

async function measure(browser, origin, n) {
  const { context, page } = await signedInPage(browser, { origin, keyPrefix: settings.keyPrefix, hash: '/calendar', answer: (c) => answerService(c, n) })
  await page.waitForSelector('[data-testid="month-grid"]', { timeout: 120_000 })
  if (n > 0) await page.waitForSelector('[data-testid="calendar-entry"]', { timeout: 120_000 })
  const cdp = await context.newCDPSession(page)
  await cdp.send('Performance.enable')
  const scriptSeconds = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'ScriptDuration').value
  const times = []
  for (let i = 0; i < SWITCHES; i++) {
    const label = i < SWITCHES / 2 ? 'Next month' : 'Previous month'
    const before = await scriptSeconds()
    await page.evaluate(
      (name) =>
        new Promise((done) => {
          document.querySelector(`button[aria-label="${name}"]`).click()
          requestAnimationFrame(() => setTimeout(done, 0))
        }),
      label,
    )
    times.push(((await scriptSeconds()) - before) * 1000)
  }
  const chips = await page.locator('[data-testid="calendar-entry"]').count()
  await context.close()
  return { times, chips }
}

async function main() {
  const ui = interfaceDir(work)
  const server = await serveFiles(ui, { fallback: true })
  const origin = `http://localhost:${server.address().port}`
  const browser = await launchChromium()
  try {
    const empty = await measure(browser, origin, 0)
    const full = await measure(browser, origin, ENTRIES)
    const m0 = median(empty.times)
    const m1 = median(full.times)
    console.log(`calendar month switch, empty: script median ${fmt(m0)}, p95 ${fmt(p95(empty.times))}`)
    console.log(
      `calendar month switch, ${ENTRIES.toLocaleString('en-US')} entries (${full.chips} chips in the shown month): script median ${fmt(m1)}, p95 ${fmt(p95(full.times))} ` +
        `(goal ≤ ${GOAL_MS} ms, ratio ${(m1 / GOAL_MS).toFixed(2)}); against the empty calendar ×${(m1 / Math.max(m0, 0.01)).toFixed(2)}, +${fmt(m1 - m0)}`,
    )
  } finally {
    await finish({ browser, server, work })
  }
}

await main()
