// The WebDriver half of ingest_window_test.sh: makes fixtures, drops them on the real
// window, and checks what the service stored.
import { spawnSync } from 'node:child_process'
import { readFileSync } from 'node:fs'
import { join } from 'node:path'

const env = (name) => process.env[`INGEST_WINDOW_${name}`]
const [driver, vaelo, port, service, key, work, pages] = ['DRIVER', 'VAELO', 'PORT', 'SERVICE', 'KEY', 'WORK', 'PAGES'].map(env)
const fail = (message) => {
  console.error(`FAIL: ${message}`)
  process.exit(1)
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

function run(command, args) {
  const r = spawnSync(command, args, { encoding: 'utf8' })
  if (r.status !== 0) fail(`${command} ${args.join(' ')}: ${r.stderr}`)
  return r.stdout.trim()
}

// Tempo and key from cadences (a bare chord leaves relative keys undecided): one chord per
// bar and a click on every beat, 12 s at 44.1 kHz.
const hz = (s) => (440 * 2 ** (s / 12)).toFixed(3)
function cadence(out, bpm, chords) {
  const bar = (240 / bpm).toFixed(6)
  const parts = chords.map((notes, i) => {
    const part = join(work, `c${i}.wav`)
    run('sox', ['-n', '-r', '44100', '-c', String(notes.length), '-b', '16', part, 'synth', bar, ...notes.flatMap((n) => ['triangle', hz(n)]), 'remix', '-', 'fade', '0.02', bar, '0.05', 'gain', '-n', '-12'])
    return part
  })
  const loop = join(work, 'loop.wav')
  run('sox', [...parts, loop])
  const chordsOut = join(work, 'chords.wav')
  run('sox', [loop, chordsOut, 'repeat', '3', 'trim', '0', '12'])
  const click = join(work, 'click.wav')
  const beat = 60 / bpm
  run('sox', ['-n', '-r', '44100', '-c', '1', '-b', '16', click, 'synth', '0.02', 'sine', '1800', 'fade', '0', '0.02', '0.018', 'pad', '0', (beat - 0.02).toFixed(6), 'repeat', String(Math.ceil(12 / beat)), 'trim', '0', '12'])
  run('sox', ['-m', '-v', '0.9', chordsOut, '-v', '0.9', click, '-c', '2', out])
}
const A_MINOR = [[-24, -12, -9, -5], [-19, -7, -4, 0], [-17, -5, -1, 2], [-24, -12, -9, -5]]
const base = join(work, 'base.wav')
cadence(base, 120, A_MINOR)
const files = ['take one.wav', 'take two.aiff', 'take three.flac', 'take four.mp3', 'take five.m4a']
for (const name of files) {
  const out = join(work, name)
  if (name.endsWith('.m4a')) run('ffmpeg', ['-v', 'error', '-y', '-i', base, '-c:a', 'aac', '-b:a', '160k', out])
  else run('sox', [base, out])
}
const durations = Object.fromEntries(
  files.map((name) => [name, Number(run('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', join(work, name)]))]),
)

async function wd(method, path, body) {
  const response = await fetch(`${driver}${path}`, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  const answer = await response.json()
  if (!response.ok) fail(`${method} ${path}: ${JSON.stringify(answer.value).slice(0, 300)}`)
  return answer.value
}

const session = await wd('POST', '/session', {
  capabilities: {
    alwaysMatch: {
      timeouts: { pageLoad: 20000, script: 120000 },
      'webkitgtk:browserOptions': { binary: vaelo, args: ['--automation', '--port', port] },
    },
  },
})
const at = `/session/${session.sessionId}`
const script = (source, args = []) => wd('POST', `${at}/execute/async`, { script: source, args })
try {
  for (let i = 0; i < 100 && (await wd('GET', `${at}/url`)) !== `http://localhost:${port}/`; i++) await sleep(100)
  if (pages !== `http://localhost:${port}`) await wd('POST', `${at}/url`, { url: `${pages}/` })
  await script('localStorage.setItem("vaelo-desktop-key", arguments[0]); localStorage.setItem("vaelo-whatsnew", "0.8.0"); location.reload(); arguments[1]()', [key])
  await sleep(1500)

  // Drops every file on the window at once, as the file manager would.
  const payload = files.map((name) => ({ name, data: readFileSync(join(work, name)).toString('base64') }))
  const dropped = await script(
    `const [files, done] = arguments
    const wait = async () => { for (let i = 0; i < 200 && !document.querySelector('main'); i++) await new Promise((r) => setTimeout(r, 100)) }
    wait().then(() => {
      const transfer = new DataTransfer()
      for (const f of files) {
        const bytes = Uint8Array.from(atob(f.data), (c) => c.charCodeAt(0))
        transfer.items.add(new File([bytes], f.name))
      }
      const target = document.querySelector('main') ?? document.body
      for (const type of ['dragenter', 'dragover', 'drop'])
        target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }))
      done(transfer.files.length)
    })`,
    [payload],
  )
  if (dropped !== files.length) fail(`the window took ${dropped} files`)

  const tracks = async () => {
    const r = await fetch(`${service}/api/tracks`, { headers: { Authorization: `Bearer ${key}` } })
    return (await r.json()).tracks
  }
  let list = []
  for (let i = 0; i < Number(process.env.INGEST_WINDOW_POLLS ?? 900); i++) {
    list = await tracks()
    if (list.length === files.length && list.every((t) => t.analysis.status === 'done' || t.analysis.status === 'failed')) break
    await sleep(500)
  }
  if (list.length !== files.length) {
    const text = await script('arguments[0](document.body.innerText.slice(0, 600) + " @ " + location.href)')
    fail(`${list.length} of ${files.length} tracks arrived; the window shows: ${text}`)
  }
  for (const name of files) {
    const title = name.replace(/\.[^.]+$/, '')
    const t = list.find((x) => x.title === title)
    if (!t) fail(`no track "${title}"`)
    if (!Array.isArray(t.peaks) || t.peaks.length !== 200 || Math.max(...t.peaks) !== 1) fail(`${name}: no waveform (${JSON.stringify(t.peaks)?.slice(0, 80)})`)
    // AAC carries encoder padding; the others decode to their exact length.
    const slack = name.endsWith('.m4a') ? 0.1 : 0.05
    if (Math.abs(t.durationSeconds - durations[name]) > slack) fail(`${name}: duration ${t.durationSeconds}, expected ${durations[name]}`)
    const a = t.analysis
    if (a.status !== 'done' || Math.abs(a.bpm - 120) > 1 || a.key !== 'A' || a.scale !== 'minor') fail(`${name}: analysis ${JSON.stringify(a)}`)
  }

  // "Rescan" on the track page measures the file again. The stored values are first set to
  // other ones, so the known tempo and key can only come back from a scan that ran.
  const rescanned = list.find((x) => x.title === 'take one')
  const trackUrl = `${service}/api/tracks/${rescanned.id}`
  const auth = { Authorization: `Bearer ${key}`, 'Content-Type': 'application/json' }
  const patched = await fetch(trackUrl, { method: 'PATCH', headers: auth, body: JSON.stringify({ bpm: 87, key: 'D', scale: 'major', analysisStatus: 'done' }) })
  if (!patched.ok) fail(`could not change the stored analysis: ${patched.status}`)
  // Loaded afresh, so the page reads what the service holds now.
  const loadedAt = async () => {
    const r = await fetch(`${driver}${at}/execute/sync`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ script: 'return performance.timeOrigin', args: [] }) })
    return r.ok ? (await r.json()).value : before
  }
  let before = null
  before = await loadedAt()
  await script('location.hash = "#/track/" + arguments[0]; location.reload(); arguments[1]()', [rescanned.id])
  for (let i = 0; i < 300 && (await loadedAt().catch(() => before)) === before; i++) await sleep(100)
  const seen = await script(
    `const done = arguments[0]
    const until = async (what, test) => {
      for (let i = 0; i < 1200; i++) {
        const v = test()
        if (v) return v
        await new Promise((r) => setTimeout(r, 100))
      }
      throw new Error('no ' + what + ': ' + document.body.innerText.slice(0, 400))
    }
    const button = (name) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === name)
    ;(async () => {
      const tab = await until('Analysis tab', () => [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent.trim() === 'Analysis'))
      tab.click()
      // The page shows what is stored now, before anything is pressed.
      await until('stored tempo 87', () => document.getElementById('analysis-bpm')?.value === '87')
      const rescan = await until('Rescan button', () => { const b = button('Rescan'); return b && !b.disabled && b })
      const status = document.querySelector('[data-testid="analysis-status"]')
      const texts = new Set()
      const watch = new MutationObserver(() => texts.add(status.textContent))
      watch.observe(status, { characterData: true, childList: true, subtree: true })
      rescan.click()
      texts.add(status.textContent)
      await until('tempo back from the scan', () => { const v = Number(document.getElementById('analysis-bpm')?.value); return Math.abs(v - 120) <= 1 && button('Rescan') })
      watch.disconnect()
      done({ texts: [...texts], final: status.textContent, scale: document.querySelector('select[aria-label="Scale"]').value, key: document.querySelector('select[aria-label="Key"]').value })
    })().catch((e) => done({ error: String(e.message ?? e) }))`,
  )
  if (seen.error) fail(`rescan: ${seen.error}`)
  if (!seen.texts.includes('Scanning…')) fail(`rescan: the window never showed "Scanning…" (${JSON.stringify(seen.texts)})`)
  if (seen.final !== 'Key + tempo' || seen.key !== 'A' || seen.scale !== 'min') fail(`rescan: the window shows ${JSON.stringify(seen)}`)
  const after = await (await fetch(trackUrl, { headers: auth })).json()
  const a = after.track?.analysis
  if (a?.status !== 'done' || Math.abs(a.bpm - 120) > 1 || a.key !== 'A' || a.scale !== 'minor' || a.camelot !== '8A') fail(`rescan stored ${JSON.stringify(a)}`)
} finally {
  await fetch(`${driver}${at}`, { method: 'DELETE' }).catch(() => {})
}
