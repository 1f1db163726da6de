// Click on a library row to the player's first `playing`, through the real pages, player,
// engine and offline store, against a bare `<audio>` in the same page: a stored 10 MB MP3
// and a stored 60 MB WAV (the bare element plays the same stored copy, taken from the
// offline store's cache under an object address of its own), and the first play of each
// while not stored yet (which downloads the whole file before playing; its anchor streams
// the service's address).
import { spawn, spawnSync } from 'node:child_process'
import { readdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { makeMp3, makeWav } from '../lib/media.mjs'
import { sleep } from '../lib/window.mjs'

export const TITLES = { mp3: 'Bench MP3', wav: 'Bench WAV', other: 'Bench Other' }

/** The service on the pages' own origin, with one member past the welcome wizard and three tracks. */
export async function startService({ serverBinary, port, work, corsOrigins }) {
  const data = join(work, 'service')
  const server = spawn(serverBinary, ['serve', '--port', String(port), '--data', data, ...corsOrigins.flatMap((o) => ['--cors-origin', o])], { stdio: 'ignore' })
  const origin = `http://127.0.0.1:${port}`
  for (let i = 0; ; i++) {
    const up = await fetch(`${origin}/legal/terms`).then((r) => r.ok, () => false)
    if (up) break
    if (i > 300) throw new Error('the service did not start')
    await sleep(100)
  }
  const added = spawnSync(serverBinary, ['add-member', 'bench', '--data', data], { encoding: 'utf8' })
  const key = added.stdout.trim().split('\n').pop().split(/\s+/).pop()
  const call = async (method, path, body) => {
    const res = await fetch(origin + path, {
      method,
      headers: { Authorization: `Bearer ${key}`, ...(body instanceof FormData || !body ? {} : { 'Content-Type': 'application/json' }) },
      body: body instanceof FormData ? body : body ? JSON.stringify(body) : undefined,
    })
    if (!res.ok) throw new Error(`${method} ${path} → ${res.status} ${await res.text()}`)
    return res.json()
  }
  await call('POST', '/api/auth/onboarding', { username: 'bench', displayName: 'Bench', avatarColor: '#46553f', tosAccepted: true })
  await call('PATCH', '/api/me', { settings: { workspacePrompted: true } })

  makeMp3(join(work, 'ten.mp3'), 10e6, work)
  makeWav(join(work, 'sixty.wav'), 60e6)
  makeWav(join(work, 'other.wav'), 400_000)
  const addresses = {}
  const ids = {}
  // Uploaded oldest first: the library lists the newest first.
  for (const [name, file, type] of [['other', 'other.wav', 'audio/wav'], ['wav', 'sixty.wav', 'audio/wav'], ['mp3', 'ten.mp3', 'audio/mpeg']]) {
    const form = new FormData()
    form.append('file', new Blob([readFileSync(join(work, file))], { type }), file)
    const { track } = await call('POST', '/api/tracks/upload', form)
    const named = await call('PATCH', `/api/tracks/${track.id}`, { title: TITLES[name] })
    const url = named.track.audioUrl
    addresses[name] = url.startsWith('/') ? origin + url : url
    ids[name] = track.id
  }
  const exited = new Promise((ok) => server.once('exit', ok))
  return { key, addresses, ids, stop: () => (server.kill(), exited) }
}

// In the page: `benchPlayer` double-clicks rows and times the player and bare elements.
const INSTRUMENT = `
  const done = arguments[arguments.length - 1]
  const player = () => document.querySelector('audio[data-vaelo-player]')
  const rowOf = (title) => document.evaluate("//*[@data-testid='page']//*[normalize-space(text())='" + title + "']", document, null, 9, null).singleNodeValue
  // The player's element may report an error for the address it lets go of: only a bare
  // element's error ends the wait.
  // The time is the event's own stamp, taken when the element started playing and queued
  // it: the player's element has listeners of its own (the engine's, the views' redraw)
  // that run before this one, and they do not delay the sound. A stamp on another clock
  // (an engine that counts from the epoch) falls back to the time this listener runs.
  // A "playing" of the address the element held before the click (a late event of the
  // track played before) is not the clicked track's.
  const whenPlaying = (audio, errors) => new Promise((ok) => {
    // What the element went through, for the message when no "playing" comes.
    const seen = []
    const note = (event) => seen.length < 40 && seen.push(event.type + ' ' + (performance.now() - since).toFixed(0) + ' ms ' + (audio.currentSrc || audio.src).slice(-8) + (audio.paused ? ' paused' : ''))
    for (const type of ['loadstart', 'play', 'playing', 'pause', 'waiting', 'canplay', 'emptied', 'abort', 'error']) audio.addEventListener(type, note)
    const timer = setTimeout(() => ok('no "playing" within 40 s (was ' + before.slice(-8) + '; ' + seen.join(', ') + '; ready ' + audio.readyState + ', network ' + audio.networkState + ', ' + (audio.currentSrc || audio.src).slice(0, 60) + ', ' + document.querySelector('[data-testid=player-bar]')?.textContent + ')'), 40000)
    const since = performance.now()
    const before = audio.currentSrc || audio.src
    const onPlaying = (event) => {
      if (before && (audio.currentSrc || audio.src) === before) return
      audio.removeEventListener('playing', onPlaying)
      for (const type of ['loadstart', 'play', 'playing', 'pause', 'waiting', 'canplay', 'emptied', 'abort', 'error']) audio.removeEventListener(type, note)
      clearTimeout(timer)
      const now = performance.now()
      ok(event.timeStamp >= since && event.timeStamp <= now ? event.timeStamp : now)
    }
    audio.addEventListener('playing', onPlaying)
    if (errors) audio.addEventListener('error', () => { clearTimeout(timer); ok('media error ' + audio.error?.code + ' ' + (audio.error?.message || '')) }, { once: true })
  })
  // Made like the player's own element: in the document, hidden.
  const bareElement = () => {
    const audio = document.createElement('audio')
    audio.preload = player().preload
    audio.hidden = true
    document.body.append(audio)
    return audio
  }
  /** Gives the element \`src\` and times its start; paused again afterwards. */
  const startOn = async (audio, src) => {
    const playing = whenPlaying(audio, true)
    const t0 = performance.now()
    audio.src = src
    audio.play().catch(() => {})
    const at = await playing
    audio.pause()
    return typeof at === 'number' ? at - t0 : { failed: at }
  }
  window.benchPlayer = {
    ready: () => Boolean(player() && rowOf(${JSON.stringify(TITLES.other)})),
    async start(title) {
      const row = rowOf(title)
      if (!row) return 'no row ' + title
      const audio = player()
      const playing = whenPlaying(audio)
      const t0 = performance.now()
      row.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))
      const at = await playing
      if (typeof at !== 'number') return at
      // A track that fails moves the player on: the "playing" must be the clicked track's.
      await new Promise((r) => setTimeout(r, 50))
      const shown = document.querySelector('[data-testid=player-title]')?.textContent
      return { ms: at - t0, src: audio.currentSrc || audio.src, shown }
    },
    pause() {
      document.querySelector('[data-testid=player-bar] button[aria-label=Pause]')?.click()
      return player().paused
    },
    /** The track's stored copy from the offline store's cache, under an object address of its own. */
    async copy(id) {
      const cache = await caches.open('vaelo-audio-v1')
      const key = (await cache.keys()).find((r) => r.url.endsWith('/' + encodeURIComponent(id)))
      if (!key) return 'no stored copy of ' + id
      return { url: URL.createObjectURL(await (await cache.match(key)).blob()) }
    },
    async bare(src) {
      const audio = bareElement()
      const took = await startOn(audio, src)
      audio.removeAttribute('src')
      audio.load()
      audio.remove()
      return took
    },
    /**
     * The same start on one element kept across plays, as the player keeps its own: it plays
     * \`before\` first, then is given \`src\`. Tells the element's own cost from the player's.
     */
    async bareAgain(before, src) {
      const audio = (window.benchKept ??= bareElement())
      const warm = await startOn(audio, before)
      if (typeof warm !== 'number') return warm
      await new Promise((r) => setTimeout(r, 300))
      return startOn(audio, src)
    },
  }
  done('ready')`

/**
 * Runs the clicks in one browser. `run(script)` runs an asynchronous page script (its last
 * argument is the callback) and answers its value.
 */
export async function measurePlayer(label, run, { addresses, ids }, runs) {
  if ((await run(INSTRUMENT)) !== 'ready') throw new Error(`${label}: the page did not take the instruments`)
  for (let i = 0; !(await run('arguments[0](window.benchPlayer.ready())')); i++) {
    if (i > 300) throw new Error(`${label}: the library never listed the bench tracks`)
    await sleep(100)
  }
  const call = async (expr) => {
    const value = await run(`Promise.resolve(${expr}).then(arguments[0], (e) => arguments[0]('error ' + e))`)
    if (typeof value === 'string') throw new Error(`${label}: ${value}`)
    return value
  }
  const settle = async () => {
    await call('window.benchPlayer.pause()')
    await sleep(300)
  }
  const out = {}
  for (const kind of ['mp3', 'wav']) {
    const title = TITLES[kind]
    // First play: nothing stored yet, so the player downloads the whole file first.
    const first = await call(`window.benchPlayer.start(${JSON.stringify(title)})`)
    if (first.shown !== title) first.failed = `the player moved on to “${first.shown}”`
    await settle()
    // Reported rather than fatal: the figures for the stored copies still count.
    const streamed = await call(`window.benchPlayer.bare(${JSON.stringify(addresses[kind])})`)
    const stored = []
    const bare = []
    const kept = []
    let refused = 0
    for (let r = 0; r < runs; r++) {
      await call(`window.benchPlayer.start(${JSON.stringify(TITLES.other)})`)
      await settle()
      const played = await call(`window.benchPlayer.start(${JSON.stringify(title)})`)
      await settle()
      // The player plays the service's address when the element refuses the stored copy
      // (WebKit now and then): counted and shown, the time still a click's.
      if (!played.src.startsWith('blob:')) refused++
      if (played.shown !== title) throw new Error(`${label}: ${title} did not play; the player moved on to “${played.shown}”`)
      stored.push(played.ms)
      // An address of its own: the player's element still holds the one it plays.
      const { url: copy } = await call(`window.benchPlayer.copy(${JSON.stringify(ids[kind])})`)
      bare.push(await call(`window.benchPlayer.bare(${JSON.stringify(copy)})`))
      const { url: before } = await call(`window.benchPlayer.copy(${JSON.stringify(ids.other)})`)
      kept.push(await call(`window.benchPlayer.bareAgain(${JSON.stringify(before)}, ${JSON.stringify(copy)})`))
      await run(`URL.revokeObjectURL(${JSON.stringify(copy)}); URL.revokeObjectURL(${JSON.stringify(before)}); arguments[0]()`)
      await sleep(150)
    }
    out[kind] = { first: first.failed ? { failed: first.failed } : first.ms, streamed, stored, bare, kept, refused }
  }
  return out
}

/** Resident memory (MB) of the web processes under `root` (the window's page and its helpers). */
export function webProcessMemory(root) {
  const children = new Map()
  const names = new Map()
  const rss = new Map()
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8')
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'))
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1])
      const status = readFileSync(`/proc/${entry}/status`, 'utf8')
      rss.set(Number(entry), Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0) / 1024)
      names.set(Number(entry), name)
      if (!children.has(parent)) children.set(parent, [])
      children.get(parent).push(Number(entry))
    } catch {
      // gone meanwhile
    }
  }
  let total = 0
  const walk = (pid) => {
    for (const child of children.get(pid) ?? []) {
      if (/WebKitWebProces/.test(names.get(child))) total += rss.get(child)
      walk(child)
    }
  }
  walk(root)
  return total
}

/**
 * Stored copies played offline, `count` times in a row through the player, alternating two
 * tracks: the service is stopped first. A copy the element refuses is read again under a new
 * address (counted as "read again"); a play that never sounds is a failure.
 */
export async function offlinePlays(run, service, count, batch = 20) {
  await service.stop()
  await run(`window.dispatchEvent(new Event('offline')); arguments[0]()`)
  const times = []
  const failures = []
  let again = 0
  for (let from = 0; from < count; from += batch) {
    const answer = await run(`
      const done = arguments[arguments.length - 1]
      const [from, n, titles] = arguments
      const player = () => document.querySelector('audio[data-vaelo-player]')
      const rowOf = (title) => document.evaluate("//*[@data-testid='page']//*[normalize-space(text())='" + title + "']", document, null, 9, null).singleNodeValue
      ;(async () => {
        const out = { times: [], failures: [], again: 0 }
        const audio = player()
        const refused = () => out.again++
        audio.addEventListener('error', refused)
        for (let i = from; i < from + n; i++) {
          const title = titles[i % 2]
          const started = performance.now()
          const sounded = new Promise((ok) => {
            const timer = setTimeout(() => ok(false), 20000)
            const onPlaying = () => {
              if (!(audio.currentSrc || audio.src).startsWith('blob:')) return
              clearTimeout(timer)
              audio.removeEventListener('playing', onPlaying)
              ok(true)
            }
            audio.addEventListener('playing', onPlaying)
          })
          rowOf(title).dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))
          if (await sounded) out.times.push(performance.now() - started)
          else out.failures.push('play ' + (i + 1) + ' (' + title + '): ' + (audio.error ? 'error ' + audio.error.code : 'no sound') + ' ' + (audio.currentSrc || audio.src).slice(0, 40))
          audio.pause()
          await new Promise((r) => setTimeout(r, 50))
        }
        audio.removeEventListener('error', refused)
        done(out)
      })().catch((e) => done({ times: [], failures: ['script: ' + e], again: 0 }))`, [from, Math.min(batch, count - from), [TITLES.mp3, TITLES.other]])
    times.push(...answer.times)
    failures.push(...answer.failures)
    again += answer.again
  }
  return { times, failures, again }
}
