// Times downloads of the local service: the stored file as it is against the tagged copy made
// on the first download and the kept copy after it. Figures are medians of several rounds;
// each "first" round starts without a kept copy.
import { spawn, spawnSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { createServer } from 'node:net'

const buildDir = resolve(process.env.VAELO_BUILD_DIR ?? 'build')
const binary = join(buildDir, 'server', 'vaelo-server')
const data = mkdtempSync(join(tmpdir(), 'vaelo-bench-downloads-'))
const rounds = 7

const freePort = () =>
  new Promise((ok) => {
    const s = createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address()
      s.close(() => ok(port))
    })
  })

function ffmpeg(args) {
  const r = spawnSync('ffmpeg', ['-v', 'error', '-y', ...args])
  if (r.status !== 0) throw new Error(`ffmpeg failed: ${r.stderr}`)
}

const port = await freePort()
const origin = `http://127.0.0.1:${port}`
const server = spawn(binary, ['serve', '--port', String(port), '--data', data], { stdio: ['ignore', 'pipe', 'inherit'] })
await new Promise((ok) => server.stdout.on('data', (d) => String(d).includes('listening on') && ok()))

try {
  const added = spawnSync(binary, ['add-member', 'bench', '--data', data], { encoding: 'utf8' })
  const key = added.stdout.trim().split(/\s+/).pop()
  const call = async (method, path, body) => {
    const res = await fetch(`${origin}${path}`, {
      method,
      headers: { Authorization: `Bearer ${key}`, ...(body ? { 'Content-Type': 'application/json' } : {}) },
      body: body ? JSON.stringify(body) : undefined,
    })
    if (!res.ok) throw new Error(`${method} ${path} → ${res.status} ${await res.text()}`)
    return res.json()
  }
  await call('POST', '/api/auth/onboarding', { username: 'bench', displayName: 'Bench', avatarColor: '#46553f', tosAccepted: true })

  const work = mkdtempSync(join(tmpdir(), 'vaelo-bench-audio-'))
  const files = [
    { name: '60 MB WAV', file: join(work, 'long.wav'), make: ['-f', 'lavfi', '-i', 'anoisesrc=d=340:c=pink:r=44100', '-ac', '2', '-c:a', 'pcm_s16le'] },
    { name: '10 MB MP3', file: join(work, 'long.mp3'), make: ['-f', 'lavfi', '-i', 'anoisesrc=d=250:c=pink:r=44100', '-ac', '2', '-c:a', 'libmp3lame', '-b:a', '320k'] },
  ]
  ffmpeg(['-f', 'lavfi', '-i', 'color=c=0x3355aa:s=1000x1000:d=1', '-frames:v', '1', join(work, 'cover.png')])

  const time = async (url) => {
    const t0 = performance.now()
    const res = await fetch(url)
    const bytes = (await res.arrayBuffer()).byteLength
    const ms = performance.now() - t0
    if (!res.ok) throw new Error(`download ${res.status}`)
    return { ms, bytes }
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]

  for (const f of files) {
    ffmpeg([...f.make, f.file])
    const bytes = readFileSync(f.file)
    const ext = f.file.split('.').pop()
    const { url } = await call('POST', '/api/tracks/r2-presign', { key: `audio/bench-${ext}.${ext}` })
    await fetch(url, { method: 'PUT', body: bytes })
    const { track } = await call('POST', '/api/tracks/finalize', { blobUrl: `audio/bench-${ext}.${ext}`, filename: `bench.${ext}`, fileSizeBytes: bytes.length })
    await call('PATCH', `/api/tracks/${track.id}`, {
      title: 'Night Drive', artistName: 'Ana Vale', bpm: 124, key: 'A', scale: 'minor',
      releaseInfo: { isrc: 'GB-ABC-25-00001', label: 'Low Tide', releaseDate: '2025-03-01', primaryGenre: 'House', copyright: '2025 Low Tide' },
      credits: [{ name: 'Ana Vale', role: 'Composer' }],
    })
    const form = new FormData()
    form.append('file', new Blob([readFileSync(join(work, 'cover.png'))], { type: 'image/png' }), 'cover.png')
    await fetch(`${origin}/api/tracks/${track.id}/artwork`, { method: 'POST', headers: { Authorization: `Bearer ${key}` }, body: form })
    const { track: full } = await call('GET', `/api/tracks/${track.id}`)
    const tagged = full.downloadUrl
    const plain = tagged.replace(/&tag=[^&]*&tagsig=[^&]*/, '')

    const plainMs = [], firstMs = [], keptMs = []
    let taggedBytes = 0
    await time(plain) // warm the page cache
    for (let i = 0; i < rounds; i++) {
      plainMs.push((await time(plain)).ms)
      rmSync(join(data, 'tagged'), { recursive: true, force: true })
      const first = await time(tagged)
      firstMs.push(first.ms)
      taggedBytes = first.bytes
      keptMs.push((await time(tagged)).ms)
    }
    const p = median(plainMs), a = median(firstMs), k = median(keptMs)
    console.log(`${f.name} (${(bytes.length / 1e6).toFixed(1)} MB, tagged ${(taggedBytes / 1e6).toFixed(2)} MB):`)
    console.log(`  plain download       ${p.toFixed(1)} ms`)
    console.log(`  first tagged         ${a.toFixed(1)} ms   ${(a / p).toFixed(2)}× plain (goal ≤ 1.2×)`)
    console.log(`  tagged, kept copy    ${k.toFixed(1)} ms   ${(k / p).toFixed(2)}× plain (goal ≤ 1.05×)`)
  }
  rmSync(work, { recursive: true, force: true })
} finally {
  server.kill('SIGTERM')
  await new Promise((ok) => server.on('exit', ok))
  rmSync(data, { recursive: true, force: true })
}
