// What the browser benchmarks share: building the interface and their pages with vite, a
// static file server for both, the service answered inside the browser (CORS, the signed-in
// member, a synthetic library), launching Chromium and the small figures helpers.
import { spawnSync } from 'node:child_process'
import { createServer } from 'node:http'
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs'
import { loadavg, tmpdir } from 'node:os'
import { extname, join, normalize, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'

export const root = fileURLToPath(new URL('../..', import.meta.url))

/** A fresh scratch folder for one run of the bench `name`; the caller removes it. */
export const workDir = (name) => mkdtempSync(join(tmpdir(), `vaelo-${name}-bench-`))

/** `npx vite build` from the repository root; prints vite's output and throws when it fails. */
export function viteBuild(label, args, env) {
  const result = spawnSync('npx', ['vite', 'build', ...args], { cwd: root, env: { ...process.env, ...env }, encoding: 'utf8' })
  if (result.status !== 0) {
    process.stderr.write(result.stdout + result.stderr)
    throw new Error(`building ${label} failed`)
  }
}

/** Builds a bench's own page (bench/<name>/vite.config.mjs) into `out`. */
export const buildBenchPage = (name, out) => viteBuild('the bench page', ['--config', `bench/${name}/vite.config.mjs`], { BENCH_OUT: out })

/** The built interface of VAELO_BUILD_DIR when there is one, otherwise built into `work`. */
export function interfaceDir(work) {
  const built = process.env.VAELO_BUILD_DIR && join(process.env.VAELO_BUILD_DIR, 'ui-dist')
  if (built && existsSync(join(built, 'index.html'))) return built
  const out = join(work, 'ui')
  viteBuild('the interface', [], { VAELO_UI_OUT: out })
  return out
}

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml',
  '.wasm': 'application/wasm', '.png': 'image/png', '.woff2': 'font/woff2',
}

/**
 * Serves `dir` on a free loopback port, and `benchDir` (when given) under "/bench/".
 * `fallback`: an unknown address answers the folder's index.html instead of 404, as the
 * window's document server does for the interface's routes. `noCache`: every answer says
 * "Cache-Control: no-cache", so a bench reloading the page revalidates like a fresh start.
 */
export function serveFiles(dir, { benchDir = null, fallback = false, noCache = true } = {}) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname)
    const [base, rest] = benchDir && path.startsWith('/bench/') ? [benchDir, path.slice(7)] : [dir, path.slice(1)]
    let file = resolve(base, normalize(rest || 'index.html'))
    if (!file.startsWith(base)) return res.writeHead(403).end()
    if (existsSync(file) && statSync(file).isDirectory()) file = join(file, 'index.html')
    if (!existsSync(file)) {
      if (!fallback) return res.writeHead(404).end()
      file = join(base, 'index.html')
    }
    res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream', ...(noCache ? { 'Cache-Control': 'no-cache' } : {}) })
    res.end(readFileSync(file))
  })
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)))
}

/**
 * Builds the bench's own page and serves it under "/bench/" beside the built interface, on
 * one origin (`host` names it: an origin's storage is its own).
 */
export async function serveInterfaceAndPage(name, work, host = 'localhost') {
  const ui = interfaceDir(work)
  const benchDir = join(work, 'bench-page')
  buildBenchPage(name, benchDir)
  const server = await serveFiles(ui, { benchDir })
  return { server, origin: `http://${host}:${server.address().port}` }
}

export const CORS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Headers': 'Authorization, Content-Type, x-vaelo-workspace',
  'Access-Control-Allow-Methods': 'GET, POST, PATCH, PUT, DELETE, OPTIONS',
}

/**
 * The signed-in, onboarded member the in-browser service answers with, past the welcome
 * wizard as members who have used the app before are (a bench measures its page, not the
 * wizard over it).
 */
export const benchMember = (extra = {}) => ({
  id: 'usr_bench', username: 'bench', displayName: 'Bench Member', onboarded: true,
  settings: { theme: 'dark', workflow: 'producer', workspacePrompted: true }, ...extra,
})

/** Every list empty: what the in-browser service answers where a bench wants nothing particular. */
export const emptyAnswer = (member, extra = {}) => ({
  user: member, features: {}, vaelos: [], shares: [], workspaces: [], tags: [],
  notifications: [], conversations: [], events: [], count: 0, ...extra,
})

/**
 * Answers the service inside the browser for `context`: preflights get the CORS headers,
 * every other request the JSON string `answer(path, request)` returns.
 */
export function routeService(context, serviceOrigin, answer) {
  return context.route(`${serviceOrigin}/**`, (route) => {
    const request = route.request()
    if (request.method() === 'OPTIONS') return route.fulfill({ status: 204, headers: CORS })
    const body = answer(new URL(request.url()).pathname, request)
    return route.fulfill({ status: 200, headers: { ...CORS, 'Content-Type': 'application/json' }, body })
  })
}

/** `n` tracks as the service lists them, with titles, keys, statuses and dates that vary. */
export function syntheticTracks(n) {
  const keys = ['C', 'C#', 'D', 'Eb', 'E', 'F', 'F#', 'G', 'Ab', 'A', 'Bb', 'B']
  const words = ['Night', 'Drive', 'Café', 'Echo', 'Glass', 'River', 'Neon', 'Dust', 'Velvet', 'Orbit', 'Ember', 'Tide']
  const statuses = ['idea', 'demo', 'rough', 'mix', 'master', 'released']
  return Array.from({ length: n }, (_, i) => ({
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
}

/**
 * A fresh 1400×900 context whose service `answer(context)` routes, with the interface at
 * `origin` open signed in as the bench member and gone to `hash`. The release announcement
 * counts as seen, as on a machine that has run this release before.
 */
export async function signedInPage(browser, { origin, keyPrefix, hash, answer }) {
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } })
  await context.addInitScript((version) => {
    if (localStorage.getItem('vaelo-whatsnew') === null) localStorage.setItem('vaelo-whatsnew', version)
  }, whatsNewVersion())
  await answer(context)
  const page = await context.newPage()
  await page.goto(`${origin}/`)
  await page.evaluate((key) => localStorage.setItem('vaelo-desktop-key', key), `${keyPrefix}bench`)
  await page.reload()
  await page.evaluate((h) => (window.location.hash = h), hash)
  return { context, page }
}

/** A fresh context on the bench's own page ("/bench/"), once its global `ready` is there. */
export async function benchPage(browser, origin, ready) {
  const context = await browser.newContext()
  const page = await context.newPage()
  await page.goto(`${origin}/bench/`)
  await page.waitForFunction((name) => name in window, ready)
  return { context, page }
}

/** Closes what a bench opened and removes its scratch folder. */
export async function finish({ browser, server, work }) {
  await browser?.close()
  server?.close()
  rmSync(work, { recursive: true, force: true })
}

/** The release the what's-new announcement is about; a page that has seen it shows no dialog. */
export function whatsNewVersion() {
  const source = readFileSync(join(root, 'client/shell/onboarding/visibility.ts'), 'utf8')
  const version = /WHATS_NEW_VERSION = '([^']+)'/.exec(source)?.[1]
  if (!version) throw new Error('no WHATS_NEW_VERSION in client/shell/onboarding/visibility.ts')
  return version
}

const CHROMIUM = process.env.CHROMIUM ?? '/usr/bin/chromium'
const BASE_FLAGS = ['--no-sandbox', '--disable-gpu']

/** Headless Chromium with the flags every bench needs, plus `flags`. */
export const launchChromium = (flags = []) => chromium.launch({ executablePath: CHROMIUM, headless: true, args: [...BASE_FLAGS, ...flags] })

/** The same with a profile kept in `dataDir` (Cache Storage, IndexedDB survive reloads). */
export const launchPersistent = (dataDir, options = {}, flags = []) =>
  chromium.launchPersistentContext(dataDir, {
    executablePath: CHROMIUM, headless: true, ...options,
    args: ['--headless', ...BASE_FLAGS, '--no-first-run', ...flags],
  })

/** A busy machine stretches every figure; the line says how busy it was. */
export const printLoadAverage = () => console.log(`load average ${loadavg().map((l) => l.toFixed(1)).join(' ')}`)

const sorted = (list) => [...list].sort((a, b) => a - b)
export const median = (list) => sorted(list)[Math.floor(list.length / 2)]
export const p95 = (list) => sorted(list)[Math.min(list.length - 1, Math.floor(list.length * 0.95))]
