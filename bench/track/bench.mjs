// Track page benchmark in Chromium against a service answered in the browser. With 50,000
// tracks in the cache (the window opened "/library" first), it clicks a row's title and times
// until the track page shows that track with its similar tracks; then it times
// `similarTracks` of one track over the same library.
import { spawnSync } from 'node:child_process'
import { createServer } from 'node:http'
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs'
import { loadavg, tmpdir } from 'node:os'
import { extname, join, normalize, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'
import { loadBuildSettings } from '../../scripts/build-settings.js'

const root = fileURLToPath(new URL('../..', import.meta.url))
const settings = loadBuildSettings()
const work = mkdtempSync(join(tmpdir(), 'vaelo-track-bench-'))
const N = 50_000
const OPENS = 12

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

function tracksJson(n) {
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
  return JSON.stringify({ tracks })
}

async function routeService(context, n) {
  const tracks = tracksJson(n)
  const byId = new Map(JSON.parse(tracks).tracks.map((t) => [t.id, t]))
  await context.route(`${settings.serviceOrigin}/**`, (route) => {
    const request = route.request()
    if (request.method() === 'OPTIONS') return route.fulfill({ status: 204, headers: CORS })
    const path = new URL(request.url()).pathname
    const one = /^\/api\/tracks\/(trk_\d+)$/.exec(path)
    const body =
      path === '/api/tracks'
        ? tracks
        : one
        ? JSON.stringify({ track: byId.get(one[1]) })
        : JSON.stringify({ user: member, features: {}, vaelos: [], shares: [], workspaces: [], tags: [], notifications: [], conversations: [], events: [], count: 0 })
    return route.fulfill({ status: 200, headers: { ...CORS, 'Content-Type': 'application/json' }, body })
  })
}

const p95 = (list) => [...list].sort((a, b) => a - b)[Math.min(list.length - 1, Math.floor(list.length * 0.95))]
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)]
const fmt = (ms) => `${ms.toFixed(1)} ms`

async function measureOpen(browser, origin, n) {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } })
  await routeService(context, n)
  const page = await context.newPage()
  await page.goto(`${origin}/`)
  await page.evaluate((key) => localStorage.setItem('vaelo-desktop-key', key), `${settings.keyPrefix}bench`)
  await page.reload()
  await page.evaluate(() => (window.location.hash = '/library'))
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
  const ui = interfaceDir()
  const benchOut = join(work, 'bench-page')
  build('the bench page', ['--config', 'bench/track/vite.config.mjs'], { BENCH_OUT: benchOut })
  const server = await serve(ui, benchOut)
  const origin = `http://localhost:${server.address().port}`
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: ['--no-sandbox', '--disable-gpu'] })
  try {
    // A busy machine stretches every figure; say how busy it was.
    console.log(`load average ${loadavg().map((l) => l.toFixed(1)).join(' ')}`)
    const opens = await measureOpen(browser, origin, N)
    console.log(
      `track page at ${N.toLocaleString('en-US')} cached tracks: click to rendered median ${fmt(median(opens))}, p95 ${fmt(p95(opens))} ` +
        `(goal ≤ 200 ms, ratio ${(p95(opens) / 200).toFixed(2)})`,
    )
    const context = await browser.newContext()
    const page = await context.newPage()
    await page.goto(`${origin}/bench/`)
    await page.waitForFunction(() => 'runSimilar' in window)
    const similar = await page.evaluate((n) => window.runSimilar(n, 30), N)
    console.log(
      `similarTracks over ${N.toLocaleString('en-US')} tracks: median ${fmt(median(similar))}, p95 ${fmt(p95(similar))} (goal ≤ 20 ms, ratio ${(p95(similar) / 20).toFixed(2)})`,
    )
    await context.close()
  } finally {
    await browser.close()
    server.close()
    rmSync(work, { recursive: true, force: true })
  }
}

await main()
