// See ./run. Builds the interface into a temporary folder, starts vaelo-server on a fresh data
// folder, seeds two members and their conversation through the API, and drives Chromium.
import { spawn, spawnSync } from 'node:child_process'
import { existsSync, rmSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { loadBuildSettings } from '../../scripts/build-settings.js'
import { launchChromium, root, serveFiles, viteBuild, whatsNewVersion, workDir } from '../lib/browser.mjs'

const buildDir = resolve(root, process.env.VAELO_BUILD_DIR ?? 'build')
const server = join(buildDir, 'server', 'vaelo-server')
const settings = loadBuildSettings()
const work = workDir('conversation')
const MESSAGES = 1000
const WITH_VAELO = 50
const POLLS = 3
const THREAD_MARK = 'vaelo-thread-render'

let service = null
let docs = null
let browser = null
async function cleanup() {
  await browser?.close().catch(() => {})
  docs?.close()
  service?.kill('SIGTERM')
  rmSync(work, { recursive: true, force: true })
}

function must(result, what) {
  if (result.status !== 0) throw new Error(`${what} failed:\n${result.stdout}${result.stderr}`)
  return result.stdout
}

async function main() {
  if (!existsSync(server)) throw new Error(`no service program at ${server}; build it first`)
  const dist = join(work, 'dist')
  viteBuild('the interface', ['--outDir', dist, '--logLevel', 'warn'])

  const data = join(work, 'data')
  const keyOf = (name) => must(spawnSync(server, ['add-member', name, '--data', data], { encoding: 'utf8' }), 'add-member').trim().split(/\s+/).pop()
  const keys = { alice: keyOf('alice'), bob: keyOf('bob') }
  service = spawn(server, ['serve', '--port', '0', '--data', data], { stdio: ['ignore', 'pipe', 'pipe'] })
  const port = await new Promise((ok, fail) => {
    let seen = ''
    service.stdout.on('data', (c) => {
      seen += c
      const m = /listening on \S+:(\d+)/.exec(seen)
      if (m) ok(Number(m[1]))
    })
    service.once('exit', (code) => fail(new Error(`vaelo-server exited with ${code}`)))
  })
  const origin = `http://127.0.0.1:${port}`
  const call = async (who, method, path, body) => {
    const res = await fetch(origin + path, {
      method,
      headers: { Authorization: `Bearer ${keys[who]}`, ...(body ? { 'Content-Type': 'application/json' } : {}) },
      body: body ? JSON.stringify(body) : undefined,
    })
    if (!res.ok) throw new Error(`${method} ${path} → ${res.status} ${await res.text()}`)
    return res.json()
  }
  for (const who of ['alice', 'bob']) {
    await call(who, 'POST', '/api/auth/onboarding', { username: who, displayName: who[0].toUpperCase() + who.slice(1), avatarColor: '#46553f', tosAccepted: true })
    // Past the welcome wizard, as a member who has used the app before: its dialog would
    // cover the conversation list.
    await call(who, 'PATCH', '/api/me', { settings: { workspacePrompted: true } })
  }

  const seeding = Date.now()
  const vaelos = []
  for (let i = 0; i < WITH_VAELO; i++) vaelos.push((await call('alice', 'POST', '/api/vaelos', { name: `Pitch ${i + 1}`, kind: 'vaelo' })).vaelo.id)
  let conversationId = ''
  for (let i = 0; i < MESSAGES; i++) {
    const who = i % 3 === 2 ? 'bob' : 'alice'
    const withVaelo = who === 'alice' && vaelos.length > 0 && i % 20 === 0
    const body = { body: `Message ${i + 1}: notes on the mix, the stems and the release date`, ...(conversationId ? { conversationId } : { toUsername: 'bob' }) }
    if (withVaelo) body.vaelos = [{ vaeloId: vaelos.shift() }]
    const { message } = await call(who, 'POST', '/api/messages', body)
    conversationId = message.conversationId
  }
  console.log(`seeded ${MESSAGES} messages (${WITH_VAELO} with a vaelo) in ${((Date.now() - seeding) / 1000).toFixed(1)} s`)

  docs = await serveFiles(dist, { fallback: true, noCache: false })
  const docsOrigin = `http://localhost:${docs.address().port}`

  browser = await launchChromium(['--disable-background-networking'])
  const context = await browser.newContext({ viewport: { width: 1320, height: 860 } })
  const polls = []
  const serviceHost = new URL(settings.serviceOrigin).origin
  await context.route((url) => url.origin === serviceHost, async (route) => {
    const url = new URL(route.request().url())
    if (route.request().method() === 'GET' && url.pathname === `/api/conversations/${conversationId}`) polls.push(Date.now())
    const response = await route.fetch({ url: origin + url.pathname + url.search, maxRedirects: 0 })
    await route.fulfill({ response })
  })
  const page = await context.newPage()
  await page.goto(docsOrigin)
  await page.evaluate(([k, seen]) => {
    localStorage.setItem('vaelo-desktop-key', k)
    localStorage.setItem('vaelo-whatsnew', seen)
    location.hash = '#/messages'
  }, [keys.bob, whatsNewVersion()])
  await page.reload()
  await page.getByTestId('conversation-row').first().waitFor({ timeout: 60_000 })
  const cdp = await context.newCDPSession(page)
  await cdp.send('Performance.enable')
  const scriptMs = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'ScriptDuration').value * 1000

  const opening = Date.now()
  const scriptBeforeOpen = await scriptMs()
  await page.getByTestId('conversation-row').first().click()
  await page.waitForFunction((n) => document.querySelectorAll('[data-testid="message"]').length === n, MESSAGES, { timeout: 120_000 })
  const openMs = Date.now() - opening
  const openScript = (await scriptMs()) - scriptBeforeOpen
  const marks = () => page.evaluate((name) => performance.getEntriesByName(name).length, THREAD_MARK)
  const waitPolls = async (n) => {
    const target = polls.length + n
    while (polls.length < target) await page.waitForTimeout(100)
    await page.waitForTimeout(700) // the answer is parsed and compared after the request
  }
  await waitPolls(1)
  const before = await marks()
  const scriptBefore = await scriptMs()
  const started = Date.now()
  await waitPolls(POLLS)
  const elapsed = Date.now() - started
  const unchanged = (await marks()) - before
  const pollScript = ((await scriptMs()) - scriptBefore) / POLLS

  await call('alice', 'POST', '/api/messages', { conversationId, body: 'One more' })
  const controlBefore = await marks()
  await waitPolls(1)
  const changed = (await marks()) - controlBefore

  console.log(`open a conversation of ${MESSAGES} messages (${WITH_VAELO} vaelo cards): ${openMs} ms to all bubbles drawn (request through the test proxy included), ${openScript.toFixed(0)} ms of it script`)
  console.log(`${POLLS} unchanged polls over ${(elapsed / 1000).toFixed(1)} s: ${unchanged} thread drawings (goal 0), ${pollScript.toFixed(1)} ms of script per poll`)
  console.log(`control, a poll with one new message: ${changed} thread drawing(s) (expected 1)`)
  if (unchanged !== 0) process.exitCode = 1
}

main()
  .catch((e) => {
    console.error(e)
    process.exitCode = 1
  })
  .finally(cleanup)
