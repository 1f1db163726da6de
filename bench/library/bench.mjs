// Library benchmark in Chromium against a service answered in the browser. With the tracks
// already in the cache (the window opened "/library" once, then went elsewhere), it measures
// the in-app navigation back to "/library" until the first rows show, the time of one
// keystroke in the search field until the list shows that query's answer (filter + sort +
// render; p95) and until the field's next frame, how many rows are rendered, the page's heap growth, and the four exports against JSON.stringify.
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
const work = mkdtempSync(join(tmpdir(), 'vaelo-library-bench-'))
const SIZES = [10_000, 50_000]
const KEYSTROKES = 40
const KEY_QUERIES = ['n', 'ni', 'nig', 'nigh', 'night', 'night ', 'night d', 'night dr', 'night dri', 'night dr', 'night d', 'night', 'nig', 'n', '', 'c', 'ca', 'caf', 'café', 'caf', 'ca', 'c', '']

function build(label, args, env) {
  const result = spawnSync('npx', ['vite', 'build', ...args], { cwd: root, env: { ...process.env, ...env }, encoding: 'utf8' })
  if (result.status !== 0) {
    process.stderr.write(result.stdout + result.stderr)
    throw new Error(`building ${label} failed`)
  }
}

function interfaceDir() {
  const built = process.env.VAELO_BUILD_DIR && join(process.env.VAELO_BUILD_DIR, 'ui-dist')
  if (built && existsSync(join(built, 'index.html'))) return built
  const out = join(work, 'ui')
  build('the interface', [], { VAELO_UI_OUT: out })
  return out
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.wasm': 'application/wasm', '.png': 'image/png' }

function serve(uiDir, benchDir) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname)
    const [base, rest] = path.startsWith('/bench/') ? [benchDir, path.slice(7)] : [uiDir, path.slice(1)]
    let file = resolve(base, normalize(rest || 'index.html'))
    if (!file.startsWith(base)) return res.writeHead(403).end()
    if (existsSync(file) && statSync(file).isDirectory()) file = join(file, 'index.html')
    if (!existsSync(file)) return res.writeHead(404).end()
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

function generatedTracks(n) {
  const keys = ['C', 'C#', 'D', 'Eb', 'E', 'F', 'F#', 'G', 'Ab', 'A', 'Bb', 'B']
  const words = ['Night', 'Drive', 'Café', 'Echo', 'Glass', 'River', 'Neon', 'Dust', 'Velvet', 'Orbit', 'Ember', 'Tide']
  const statuses = ['idea', 'demo', 'rough', 'mix', 'master', 'released']
  const tracks = Array.from({ length: n }, (_, i) => ({
    id: `trk_${i}`,
    title: `${words[i % 12]} ${words[(i * 7) % 12]} ${i}`,
    artistName: `Artist ${i % 97}`,
    artwork: ['#3a2f5e', '#1c1830', '#5e4b8a', '#2a2348'],
    durationSeconds: 120 + (i % 240),
    fileFormat: 'WAV',
    fileSizeBytes: 40_000_000,
    status: statuses[i % 6],
    isExplicit: i % 11 === 0,
    addedAt: new Date(Date.UTC(2024, 0, 1) + i * 60_000).toISOString(),
    tagIds: [`tag_${i % 7}`],
    analysis: { bpm: i % 9 === 0 ? null : 80 + (i % 90), key: keys[i % 12], scale: i % 3 ? 'minor' : 'major', camelot: `${(i % 12) + 1}${i % 3 ? 'A' : 'B'}`, energy: 0.5, status: 'done' },
  }))
  return tracks
}

/** How many tracks the list shows for a query. */
function answerOf(tracks, query) {
  const q = query.trim().toLowerCase()
  return { count: tracks.filter((t) => t.title.toLowerCase().includes(q) || t.artistName.toLowerCase().includes(q)).length }
}

async function routeService(context, data) {
  const tracks = JSON.stringify({ tracks: data })
  await context.route(`${settings.serviceOrigin}/**`, (route) => {
    const request = route.request()
    if (request.method() === 'OPTIONS') return route.fulfill({ status: 204, headers: CORS })
    const path = new URL(request.url()).pathname
    const body =
      path === '/api/tracks'
        ? tracks
        : JSON.stringify({ user: member, features: {}, vaelos: [], shares: [], workspaces: [], tags: [], notifications: [], conversations: [], events: [], count: 0 })
    return route.fulfill({ status: 200, headers: { ...CORS, 'Content-Type': 'application/json' }, body })
  })
}

const p95 = (list) => [...list].sort((a, b) => a - b)[Math.min(list.length - 1, Math.floor(list.length * 0.95))]
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)]
const fmt = (ms) => `${ms.toFixed(1)} ms`

async function measureLibrary(browser, origin, n) {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } })
  const data = generatedTracks(n)
  await routeService(context, data)
  const page = await context.newPage()
  await page.goto(`${origin}/`)
  await page.evaluate((key) => localStorage.setItem('vaelo-desktop-key', key), `${settings.keyPrefix}bench`)
  await page.reload()
  await page.evaluate(() => (window.location.hash = '/library'))
  await page.waitForSelector('[data-testid="track-row"]', { timeout: 120_000 })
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
  const ui = interfaceDir()
  const benchOut = join(work, 'bench-page')
  build('the bench page', ['--config', 'bench/library/vite.config.mjs'], { BENCH_OUT: benchOut })
  const server = await serve(ui, benchOut)
  const origin = `http://localhost:${server.address().port}`
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--disable-gpu', '--enable-precise-memory-info'] })
  try {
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
    const context = await browser.newContext()
    const page = await context.newPage()
    await page.goto(`${origin}/bench/`)
    await page.waitForFunction(() => 'runExports' in window)
    const e = await page.evaluate(() => window.runExports(10_000, 5))
    for (const name of ['distributorCsv', 'splitsCsv', 'djPlaylistXml', 'm3u8Playlist']) {
      console.log(`export ${name} of 10,000 tracks: ${fmt(e[name])}, JSON.stringify ${fmt(e.json)}, ratio ${(e[name] / e.json).toFixed(2)} (goal ≤ 2)`)
    }
    await context.close()
  } finally {
    await browser.close()
    server.close()
    rmSync(work, { recursive: true, force: true })
  }
}

await main()
