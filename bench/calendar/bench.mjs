// Calendar benchmark in Chromium against a service answered in the browser: the page
// "/calendar" with 5,000 entries over two years, then with none; each run switches the month
// forward and back and reads the script time Chromium spent per switch (CDP ScriptDuration),
// until the next frame. Prints medians, the p95 and the ratio against the empty calendar.
import { spawnSync } from 'node:child_process'
import { createServer } from 'node:http'
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { extname, join, normalize, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'
import { loadBuildSettings } from '../../scripts/build-settings.js'

const root = fileURLToPath(new URL('../..', import.meta.url))
const settings = loadBuildSettings()
const work = mkdtempSync(join(tmpdir(), 'vaelo-calendar-bench-'))
const ENTRIES = 5_000
const SWITCHES = 24
const GOAL_MS = 16

function interfaceDir() {
  const built = process.env.VAELO_BUILD_DIR && join(process.env.VAELO_BUILD_DIR, 'ui-dist')
  if (built && existsSync(join(built, 'index.html'))) return built
  const out = join(work, 'ui')
  const result = spawnSync('npx', ['vite', 'build'], { cwd: root, env: { ...process.env, VAELO_UI_OUT: out }, encoding: 'utf8' })
  if (result.status !== 0) {
    process.stderr.write(result.stdout + result.stderr)
    throw new Error('building the interface failed')
  }
  return out
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.wasm': 'application/wasm', '.png': 'image/png' }

function serve(uiDir) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname)
    let file = resolve(uiDir, normalize(path.slice(1) || 'index.html'))
    if (!file.startsWith(uiDir)) return res.writeHead(403).end()
    if (existsSync(file) && statSync(file).isDirectory()) file = join(file, 'index.html')
    if (!existsSync(file)) file = join(uiDir, 'index.html')
    res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream', 'Cache-Control': 'no-cache' })
    res.end(readFileSync(file))
  })
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)))
}

const CORS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Headers': 'Authorization, Content-Type, x-vaelo-workspace',
  'Access-Control-Allow-Methods': 'GET, POST, PATCH, PUT, DELETE, OPTIONS',
}
const member = { id: 'usr_bench', username: 'bench', displayName: 'Bench Member', onboarded: true, settings: { theme: 'dark', workflow: 'producer' } }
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

async function routeService(context, n) {
  const events = eventsJson(n, new Date())
  await context.route(`${settings.serviceOrigin}/**`, (route) => {
    const request = route.request()
    if (request.method() === 'OPTIONS') return route.fulfill({ status: 204, headers: CORS })
    const path = new URL(request.url()).pathname
    const body =
      path === '/api/calendar'
        ? events
        : path === '/api/google/status'
          ? JSON.stringify({ connected: false, email: null })
          : JSON.stringify({ user: member, features: { calendar: true }, vaelos: [], shares: [], workspaces: [], tags: [], tracks: [], notifications: [], conversations: [], count: 0 })
    return route.fulfill({ status: 200, headers: { ...CORS, 'Content-Type': 'application/json' }, body })
  })
}

const sorted = (list) => [...list].sort((a, b) => a - b)
const median = (list) => sorted(list)[Math.floor(list.length / 2)]
const p95 = (list) => sorted(list)[Math.min(list.length - 1, Math.floor(list.length * 0.95))]
const fmt = (ms) => `${ms.toFixed(2)} ms`

async function measure(browser, origin, n) {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } })
  await routeService(context, n)
  const page = await context.newPage()
  await page.goto(`${origin}/`)
  await page.evaluate((key) => localStorage.setItem('vaelo-desktop-key', key), `${settings.keyPrefix}bench`)
  await page.reload()
  await page.evaluate(() => (window.location.hash = '/calendar'))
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
  const ui = interfaceDir()
  const server = await serve(ui)
  const origin = `http://localhost:${server.address().port}`
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--disable-gpu'] })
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
    await browser.close()
    server.close()
    rmSync(work, { recursive: true, force: true })
  }
}

await main()
