// Shared end-to-end harness: a real vaelo-server on a temporary data folder, the built
// pages served by `vaelo --serve-only`, and Debian's Chromium driven by playwright-core.
//
// The pages talk to the service origin compiled into them (a build setting). Tests
// never bind that port: every request to it is forwarded to this test's own server, so
// suites of several people can run at once. A stopped server reads as no connection.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process'
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs'
import { createServer as createHttpServer, type Server } from 'node:http'
import { createServer as createNetServer } from 'node:net'
import { tmpdir } from 'node:os'
import { extname, join, normalize, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core'
import { expect } from 'vitest'
import { loadBuildSettings } from '../../scripts/build-settings.js'

export const repoRoot = resolve(fileURLToPath(new URL('../..', import.meta.url)))
export const buildDir = resolve(repoRoot, process.env.VAELO_BUILD_DIR ?? 'build')
export const settings = loadBuildSettings() as { serviceOrigin: string; keyPrefix: string; productName: string }

export const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
]

export async function freePort(): Promise<number> {
  return new Promise((ok, fail) => {
    const s = createNetServer()
    s.once('error', fail)
    s.listen(0, '127.0.0.1', () => {
      const address = s.address()
      const port = typeof address === 'object' && address ? address.port : 0
      s.close(() => ok(port))
    })
  })
}

function waitForLine(child: ChildProcess, pattern: RegExp, what: string, timeoutMs = 20_000): Promise<string> {
  return new Promise((ok, fail) => {
    let seen = ''
    const timer = setTimeout(() => fail(new Error(`${what} did not start in time:\n${seen}`)), timeoutMs)
    const onData = (chunk: Buffer) => {
      seen += chunk.toString()
      const m = pattern.exec(seen)
      if (m) {
        clearTimeout(timer)
        ok(m[0])
      }
    }
    child.stdout?.on('data', onData)
    child.stderr?.on('data', (c: Buffer) => (seen += c.toString()))
    child.once('exit', (code) => {
      clearTimeout(timer)
      fail(new Error(`${what} exited with ${code}:\n${seen}`))
    })
  })
}

async function stopChild(child: ChildProcess | null): Promise<void> {
  if (!child || child.exitCode !== null || child.signalCode !== null) return
  await new Promise<void>((ok) => {
    const timer = setTimeout(() => {
      child.kill('SIGKILL')
    }, 5000)
    child.once('exit', () => {
      clearTimeout(timer)
      ok()
    })
    child.kill('SIGTERM')
  })
}

// ---------------------------------------------------------------- service

export interface ServiceOptions {
  /** Extra origins allowed to call the service (the document server's). */
  corsOrigins?: string[]
  /** Feature switches, e.g. { inboxes: false }. */
  features?: Record<string, boolean>
}

export class Service {
  readonly dataDir = mkdtempSync(join(tmpdir(), 'vaelo-e2e-'))
  readonly binary = join(buildDir, 'server', 'vaelo-server')
  port = 0
  private child: ChildProcess | null = null

  constructor(private readonly options: ServiceOptions = {}) {}

  get origin(): string {
    return `http://127.0.0.1:${this.port}`
  }

  async start(): Promise<this> {
    if (!existsSync(this.binary)) throw new Error(`no service program at ${this.binary}; build it first`)
    if (!this.port) this.port = await freePort()
    const args = ['serve', '--port', String(this.port), '--data', this.dataDir]
    for (const o of this.options.corsOrigins ?? []) args.push('--cors-origin', o)
    for (const [k, v] of Object.entries(this.options.features ?? {})) args.push('--feature', `${k}=${v}`)
    this.child = spawn(this.binary, args, { stdio: ['ignore', 'pipe', 'pipe'] })
    await waitForLine(this.child, /listening on \S+/, 'vaelo-server')
    return this
  }

  async stop(): Promise<void> {
    await stopChild(this.child)
    this.child = null
  }

  async dispose(): Promise<void> {
    await this.stop()
    rmSync(this.dataDir, { recursive: true, force: true })
  }

  /** A new member who has yet to set up a profile; returns their connection key. */
  addMember(name: string): string {
    const r = spawnSync(this.binary, ['add-member', name, '--data', this.dataDir], { encoding: 'utf8' })
    if (r.status !== 0) throw new Error(`add-member failed: ${r.stderr}`)
    const line = r.stdout.trim().split('\n').pop() ?? ''
    const key = line.trim().split(/\s+/).pop() ?? ''
    if (!key.startsWith(settings.keyPrefix)) throw new Error(`add-member printed no key: ${r.stdout}`)
    return key
  }

  /** Calls the service directly as a member (for arranging data). */
  async call<T = unknown>(key: string, method: string, path: string, body?: unknown, workspace?: string): Promise<T> {
    const headers: Record<string, string> = { Authorization: `Bearer ${key}` }
    if (body !== undefined) headers['Content-Type'] = 'application/json'
    if (workspace) headers['x-vaelo-workspace'] = workspace
    const res = await fetch(`${this.origin}${path}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) })
    const text = await res.text()
    if (!res.ok) throw new Error(`${method} ${path} → ${res.status} ${text}`)
    return (text ? JSON.parse(text) : null) as T
  }

  /** Uploads a one-second silent WAV as a track and names it; returns the track record. */
  async uploadTrack(key: string, title: string, artistName = 'Test Artist', workspace?: string): Promise<{ id: string; title: string }> {
    const form = new FormData()
    form.append('file', new Blob([silentWav()], { type: 'audio/wav' }), `${title}.wav`)
    const headers: Record<string, string> = { Authorization: `Bearer ${key}` }
    if (workspace) headers['x-vaelo-workspace'] = workspace
    const res = await fetch(`${this.origin}/api/tracks/upload`, { method: 'POST', headers, body: form })
    if (!res.ok) throw new Error(`upload → ${res.status} ${await res.text()}`)
    const { track } = (await res.json()) as { track: { id: string } }
    const named = await this.call<{ track: { id: string; title: string } }>(key, 'PATCH', `/api/tracks/${track.id}`, { title, artistName }, workspace)
    return named.track
  }

  /** A member with a finished profile. */
  async addOnboardedMember(username: string, extra: Record<string, unknown> = {}): Promise<string> {
    const key = this.addMember(username)
    await this.call(key, 'POST', '/api/auth/onboarding', {
      username,
      displayName: extra.displayName ?? username[0].toUpperCase() + username.slice(1),
      avatarColor: '#46553f',
      tosAccepted: true,
      ...extra,
    })
    // Past the welcome wizard, as members who have used the app before are.
    await this.call(key, 'PATCH', '/api/me', { settings: { workspacePrompted: true } })
    return key
  }
}

/** One second of 8 kHz mono silence as a WAV file. */
export function silentWav(seconds = 1, rate = 8000): ArrayBuffer {
  const samples = seconds * rate
  const buffer = new ArrayBuffer(44 + samples * 2)
  const v = new DataView(buffer)
  const text = (at: number, s: string) => [...s].forEach((c, i) => v.setUint8(at + i, c.charCodeAt(0)))
  text(0, 'RIFF')
  v.setUint32(4, 36 + samples * 2, true)
  text(8, 'WAVE')
  text(12, 'fmt ')
  v.setUint32(16, 16, true)
  v.setUint16(20, 1, true)
  v.setUint16(22, 1, true)
  v.setUint32(24, rate, true)
  v.setUint32(28, rate * 2, true)
  v.setUint16(32, 2, true)
  v.setUint16(34, 16, true)
  text(36, 'data')
  v.setUint32(40, samples * 2, true)
  return buffer
}

// ---------------------------------------------------------------- documents

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
}

/**
 * The built pages: `vaelo --serve-only` from the build folder, or, when
 * VAELO_E2E_DIST names a folder (quick runs against a fresh `vite build`), that folder.
 */
export class Documents {
  port = 0
  private child: ChildProcess | null = null
  private server: Server | null = null

  get origin(): string {
    return `http://localhost:${this.port}`
  }

  async start(): Promise<this> {
    this.port = await freePort()
    const dist = process.env.VAELO_E2E_DIST
    if (dist) {
      const root = resolve(repoRoot, dist)
      this.server = createHttpServer((req, res) => {
        const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname)
        let file = normalize(join(root, path === '/' ? 'index.html' : path))
        if (!file.startsWith(root) || !existsSync(file) || statSync(file).isDirectory()) file = join(root, 'index.html')
        res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' })
        res.end(readFileSync(file))
      })
      await new Promise<void>((ok) => this.server!.listen(this.port, '127.0.0.1', ok))
      return this
    }
    const binary = join(buildDir, 'host', 'vaelo')
    if (!existsSync(binary)) throw new Error(`no desktop program at ${binary}; build it first (or set VAELO_E2E_DIST)`)
    this.child = spawn(binary, ['--serve-only', '--port', String(this.port)], { stdio: ['ignore', 'pipe', 'pipe'] })
    await waitForLine(this.child, /serving the interface/, 'vaelo --serve-only')
    return this
  }

  async stop(): Promise<void> {
    await stopChild(this.child)
    this.child = null
    await new Promise<void>((ok) => (this.server ? this.server.close(() => ok()) : ok()))
    this.server = null
  }
}

// ---------------------------------------------------------------- browser

export async function launchBrowser(): Promise<Browser> {
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_FLAGS })
}

export interface AppWindow {
  context: BrowserContext
  page: Page
  /** Requests that reached the service, as "METHOD /path". */
  requests: string[]
  /** The same requests with the workspace header they carried. */
  sent: { request: string; workspace: string | null }[]
}

/** A fresh browser profile whose service requests go to `service`. */
export async function openWindow(
  browser: Browser,
  docs: Documents,
  service: Service,
  options: {
    path?: string
    viewport?: { width: number; height: number }
    reducedMotion?: 'reduce' | 'no-preference'
    /** Keep the release announcement unseen (by default this machine has seen it). */
    announcement?: boolean
    timezoneId?: string
  } = {},
): Promise<AppWindow> {
  const context = await browser.newContext({
    viewport: options.viewport ?? { width: 1320, height: 860 },
    reducedMotion: options.reducedMotion ?? 'reduce',
    permissions: ['clipboard-read', 'clipboard-write'],
    timezoneId: options.timezoneId,
  })
  // A stuck step then fails with the locator it waited for, well inside the test's own limit.
  context.setDefaultTimeout(20_000)
  const requests: string[] = []
  const sent: AppWindow['sent'] = []
  const serviceOrigin = settings.serviceOrigin.replace(/\/$/, '')
  await context.route((url) => url.origin === new URL(serviceOrigin).origin, async (route) => {
    const request = route.request()
    const url = new URL(request.url())
    if (request.method() !== 'OPTIONS') {
      const line = `${request.method()} ${url.pathname}${url.search}`
      requests.push(line)
      sent.push({ request: line, workspace: (await request.headerValue('x-vaelo-workspace')) ?? null })
    }
    try {
      const response = await route.fetch({ url: `${service.origin}${url.pathname}${url.search}`, maxRedirects: 0 })
      await route.fulfill({ response })
    } catch {
      await route.abort('connectionrefused').catch(() => {})
    }
  })
  if (!options.announcement) {
    await context.addInitScript(() => {
      try {
        if (localStorage.getItem('vaelo-whatsnew') === null) localStorage.setItem('vaelo-whatsnew', '0.8.0')
      } catch {
        // a page without storage shows the announcement, which no test there reaches
      }
    })
  }
  const page = await context.newPage()
  await page.goto(`${docs.origin}${options.path ?? '/'}`)
  return { context, page, requests, sent }
}

/** Stores a connection key in the page's storage and reloads, as if connected earlier. */
export async function seedKey(page: Page, key: string): Promise<void> {
  await page.evaluate((k) => localStorage.setItem('vaelo-desktop-key', k), key)
  await page.reload()
}

let uniqueNames = 0
/**
 * `base` with a number new in this run: the tests of a file share one service, so a test that
 * runs again (a retry) would find the username its first attempt onboarded already taken.
 */
export function uniqueName(base: string): string {
  return `${base}${++uniqueNames}`
}

/** Everything one test file needs, started once and stopped in afterAll. */
export async function startStack(options: ServiceOptions = {}) {
  const docs = await new Documents().start()
  const service = await new Service({ ...options, corsOrigins: [docs.origin, ...(options.corsOrigins ?? [])] }).start()
  const browser = await launchBrowser()
  return {
    docs,
    service,
    browser,
    open: (o?: Parameters<typeof openWindow>[3]) => openWindow(browser, docs, service, o),
    async stop() {
      await browser.close().catch(() => {})
      await service.dispose()
      await docs.stop()
    },
  }
}

/**
 * Plays a track from the page's list as a member does, by double-clicking its row: on the
 * line under the title, since the title itself is a link whose first click opens the track.
 */
export async function dblclickRow(page: Page, title: string): Promise<void> {
  const row = page.getByTestId('page').getByTestId('track-row').filter({ has: page.getByRole('link', { name: title, exact: true }) })
  // The line under the title: the title's own line holds the link and its waiting mark.
  await row.locator('span:has(> a) + span').dblclick()
}

/**
 * `expect.poll` with room for a busy machine: pages load and services answer within
 * seconds there, not within the default second.
 */
export function poll<T>(read: () => T | Promise<T>) {
  return expect.poll(read, { timeout: 20_000, interval: 50 })
}
