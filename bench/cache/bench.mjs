// Cache benchmark: how fast the window shows the shell from a restored snapshot of 10,000
// and 50,000 tracks (200 peaks each) against an empty cache, how much the snapshot takes,
// and what one snapshot write costs after a small change with 50,000 tracks cached.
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
const work = mkdtempSync(join(tmpdir(), 'vaelo-cache-bench-'))
const RUNS = Number(process.env.CACHE_BENCH_RUNS ?? 5)
const SHELL_TEXT = 'Search tracks, vaelos, people'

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

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.wasm': 'application/wasm', '.png': 'image/png', '.woff2': 'font/woff2' }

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

const member = {
  id: 'usr_bench', username: 'bench', displayName: 'Bench Member', email: 'bench@example.com',
  avatarColor: '#2f4156', onboarded: true, settings: { theme: 'dark', workflow: 'default' },
}

/** The service, answered in the browser: every list empty, the member onboarded. */
async function routeService(context, counts) {
  await context.route(`${settings.serviceOrigin}/**`, (route) => {
    const request = route.request()
    if (request.method() === 'OPTIONS') return route.fulfill({ status: 204, headers: CORS })
    const path = new URL(request.url()).pathname
    counts[path] = (counts[path] ?? 0) + 1
    const body = {
      user: member, features: {}, tracks: [], vaelos: [], shares: [], workspaces: [], tags: [],
      notifications: [], conversations: [], events: [], count: 0,
    }
    return route.fulfill({ status: 200, headers: { ...CORS, 'Content-Type': 'application/json' }, body: JSON.stringify(body) })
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

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
const ms = (x) => `${x.toFixed(0)} ms`
const mb = (x) => `${(x / 1e6).toFixed(1)} MB`

async function withBrowser(origin, fn) {
  const dataDir = mkdtempSync(join(work, 'profile-'))
  const context = await chromium.launchPersistentContext(dataDir, {
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    viewport: { width: 1280, height: 800 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  })
  try {
    const counts = {}
    await routeService(context, counts)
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
  const uiDir = interfaceDir()
  const benchDir = join(work, 'bench')
  build('the bench page', ['--config', 'bench/cache/vite.config.mjs'], { BENCH_OUT: benchDir })
  server = await serve(uiDir, benchDir)
  const origin = `http://127.0.0.1:${server.address().port}`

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
