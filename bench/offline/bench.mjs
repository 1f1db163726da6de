// Offline benchmark: `has` over 50,000 ids, the automatic download's candidate pass over
// 50,000 tracks, disk used by 80 stored tracks against the sum of their sizes, and the
// replay of 100 waiting changes (90 tracks, 10 changes to one track) against the same 100
// sent online to the real service.
import { spawn, spawnSync } from 'node:child_process'
import { createServer } from 'node:http'
import { existsSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs'
import { extname, join, normalize, resolve } from 'node:path'
import { buildBenchPage, launchPersistent, root, workDir } from '../lib/browser.mjs'

const work = workDir('offline')
const buildDir = resolve(root, process.env.VAELO_BUILD_DIR ?? 'build')
const serverBinary = join(buildDir, 'server', 'vaelo-server')
const TRACK_BYTES = 2 * 1024 * 1024

const TYPES = { '.html': 'text/html', '.js': 'text/javascript' }

function serve(dir) {
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://x')
    if (url.pathname.startsWith('/audio/')) {
      const bytes = Number(url.searchParams.get('bytes')) || 1024
      const body = Buffer.alloc(bytes)
      for (let i = 0; i < bytes; i += 4096) body[i] = (i / 4096) & 255
      res.writeHead(200, { 'Content-Type': 'audio/wav', 'Content-Length': bytes })
      return res.end(body)
    }
    let file = normalize(join(dir, url.pathname === '/' ? 'index.html' : url.pathname))
    if (!file.startsWith(dir) || !existsSync(file)) return res.writeHead(404).end()
    res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' })
    res.end(readFileSync(file))
  })
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)))
}

function duBytes(dir) {
  if (!existsSync(dir)) return 0
  let total = 0
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name)
    if (entry.isDirectory()) total += duBytes(path)
    else total += statSync(path).blocks * 512
  }
  return total
}

function findDir(dir, name) {
  if (!existsSync(dir)) return null
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (!entry.isDirectory()) continue
    const path = join(dir, entry.name)
    if (entry.name === name) return path
    const found = findDir(path, name)
    if (found) return found
  }
  return null
}

async function startService(corsOrigin) {
  const port = await new Promise((ok) => {
    const s = createServer().listen(0, '127.0.0.1', () => {
      const p = s.address().port
      s.close(() => ok(p))
    })
  })
  const data = join(work, 'service')
  const child = spawn(serverBinary, ['serve', '--port', String(port), '--data', data, '--cors-origin', corsOrigin], { stdio: ['ignore', 'pipe', 'pipe'] })
  await new Promise((ok, fail) => {
    let seen = ''
    child.stdout.on('data', (c) => ((seen += c), /listening on/.test(seen) && ok()))
    child.once('exit', (code) => fail(new Error(`vaelo-server exited with ${code}`)))
  })
  const add = spawnSync(serverBinary, ['add-member', 'bench', '--data', data], { encoding: 'utf8' })
  const key = add.stdout.trim().split(/\s+/).pop()
  const origin = `http://127.0.0.1:${port}`
  const call = async (method, path, body) => {
    const res = await fetch(origin + path, {
      method,
      headers: { Authorization: `Bearer ${key}`, 'Content-Type': 'application/json' },
      body: body && JSON.stringify(body),
    })
    return res.json()
  }
  await call('POST', '/api/auth/onboarding', { username: 'bench', displayName: 'Bench', avatarColor: '#2f4156', tosAccepted: true })
  const ids = []
  for (let i = 0; i < 91; i++) {
    const form = new FormData()
    form.append('file', new Blob([Buffer.alloc(1044)], { type: 'audio/wav' }), `t${i}.wav`)
    const res = await fetch(`${origin}/api/tracks/upload`, { method: 'POST', headers: { Authorization: `Bearer ${key}` }, body: form })
    ids.push((await res.json()).track.id)
  }
  return { child, origin, key, ids }
}

const f = (x, d = 1) => x.toFixed(d)
let server
let service
let context
try {
  const pageDir = join(work, 'page')
  buildBenchPage('offline', pageDir)
  server = await serve(pageDir)
  const origin = `http://127.0.0.1:${server.address().port}`
  const profile = join(work, 'profile')
  context = await launchPersistent(profile, {}, ['--disable-background-networking', '--disable-sync'])
  const page = context.pages()[0] ?? (await context.newPage())
  await page.goto(`${origin}/`)
  await page.waitForFunction(() => 'benchOffline' in globalThis)

  const has = await page.evaluate(() => globalThis.benchOffline.hasCost(50_000))
  console.log(`has over 50,000 ids:                  ${f(has.nsPerCall, 0)} ns per call (target ≤ 1000 ns; a bare Set lookup ${f(has.referenceNs, 0)} ns, x${f(has.nsPerCall / Math.max(has.referenceNs, 1), 1)})`)
  const pass = await page.evaluate(() => globalThis.benchOffline.candidatePass(50_000))
  console.log(`candidate pass over 50,000 tracks:    longest slice ${f(pass.sliceMs)} ms (target ≤ 16 ms, ratio ${(pass.sliceMs / 16).toFixed(2)}; median slice ${f(pass.typicalSliceMs)} ms); whole pass ${f(pass.ms)} ms; ${pass.jobs} jobs; one bare pass over the list ${f(pass.referenceMs)} ms`)

  const cacheDir = () => findDir(profile, 'CacheStorage')
  const before = duBytes(cacheDir() ?? '/nonexistent')
  const stored = await page.evaluate(([o, b]) => globalThis.benchOffline.storeTracks(o, 80, b), [origin, TRACK_BYTES])
  await page.waitForTimeout(1500)
  const disk = duBytes(cacheDir() ?? '/nonexistent') - before
  console.log(
    `80 stored tracks of ${TRACK_BYTES / 1024 / 1024} MiB: ${f(disk / 1e6)} MB on disk for ${f(stored.stored / 1e6)} MB of audio ` +
      `(x${f(disk / stored.stored, 3)}; target ≤ 1.05; usage estimate ${stored.usage === null ? 'n/a' : f(stored.usage / 1e6) + ' MB'}; stored in ${f(stored.ms, 0)} ms)`,
  )

  if (existsSync(serverBinary)) {
    service = await startService(origin)
    const runs = []
    for (let r = 0; r < 3; r++) runs.push(await page.evaluate(([o, k, ids]) => globalThis.benchOffline.replay(o, k, ids), [service.origin, service.key, service.ids]))
    const med = (xs) => [...xs].sort((a, b) => a - b)[1]
    const online = med(runs.map((r) => r.onlineMs))
    const replay = med(runs.map((r) => r.replayMs))
    console.log(`100 changes sent online:              ${f(online, 0)} ms (median of 3)`)
    console.log(`the same 100 replayed on reconnect:   ${f(replay, 0)} ms (x${f(replay / online, 2)} of online; 10 of them in order on one track)`)
  } else {
    console.log(`replay: skipped (no service program at ${serverBinary})`)
  }
} finally {
  await context?.close()
  service?.child.kill('SIGTERM')
  server?.close()
  rmSync(work, { recursive: true, force: true })
}
