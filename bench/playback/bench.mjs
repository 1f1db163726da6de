// Playback benchmark. Prints:
// - click to first `playing` for a 10 MB MP3 and a 60 MB WAV through the player, against a
//   bare <audio src> on the same address in the same run (goal ≤ 1.2×);
// - script time of one playhead update with the bar, Now Playing and the queue panel
//   mounted (goal ≤ 1 ms);
// - playQueue and toggleShuffle over 50,000 tracks with the queue panel open (goal ≤ 16 ms).
import { spawnSync } from 'node:child_process'
import { createReadStream, existsSync, readFileSync, rmSync, statSync } from 'node:fs'
import { createServer } from 'node:http'
import { extname, join, normalize, resolve } from 'node:path'
import { buildBenchPage, launchChromium, median, root, workDir } from '../lib/browser.mjs'
import { makeMp3, makeWav } from '../lib/media.mjs'

const work = workDir('playback')
const RUNS = Number(process.env.PLAYBACK_BENCH_RUNS ?? 5)

function run(cmd, args, env = {}) {
  const r = spawnSync(cmd, args, { cwd: root, env: { ...process.env, ...env }, encoding: 'utf8' })
  if (r.status !== 0) {
    process.stderr.write((r.stdout ?? '') + (r.stderr ?? ''))
    throw new Error(`${cmd} ${args.join(' ')} failed`)
  }
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.mp3': 'audio/mpeg', '.wav': 'audio/wav' }

/** Pages and media on one origin; media answer byte ranges like the service does. */
function serve(benchDir, mediaDir) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname)
    if (path.startsWith('/media/')) {
      const file = join(mediaDir, path.slice(7))
      if (!file.startsWith(mediaDir) || !existsSync(file)) return res.writeHead(404).end()
      const size = statSync(file).size
      const headers = { 'Content-Type': TYPES[extname(file)], 'Accept-Ranges': 'bytes', 'Cache-Control': 'no-store' }
      const m = /bytes=(\d*)-(\d*)/.exec(req.headers.range ?? '')
      if (!m) {
        res.writeHead(200, { ...headers, 'Content-Length': size })
        return createReadStream(file).pipe(res)
      }
      const start = m[1] ? Number(m[1]) : 0
      const end = m[2] ? Math.min(Number(m[2]), size - 1) : size - 1
      res.writeHead(206, { ...headers, 'Content-Length': end - start + 1, 'Content-Range': `bytes ${start}-${end}/${size}` })
      return createReadStream(file, { start, end }).pipe(res)
    }
    let file = resolve(benchDir, normalize(path.replace(/^\/bench\/?/, '') || 'index.html'))
    if (!file.startsWith(benchDir)) return res.writeHead(403).end()
    if (!existsSync(file) || statSync(file).isDirectory()) file = join(benchDir, 'index.html')
    res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' })
    res.end(readFileSync(file))
  })
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)))
}

let server
let browser
try {
  const benchDir = join(work, 'page')
  const mediaDir = join(work, 'media')
  buildBenchPage('playback', benchDir)
  run('mkdir', ['-p', mediaDir])
  if (process.env.PLAYBACK_BENCH_ONLY !== 'views') {
    makeMp3(join(mediaDir, 'ten.mp3'), 10e6, work)
    makeWav(join(mediaDir, 'sixty.wav'), 60e6)
  }
  server = await serve(benchDir, mediaDir)
  const origin = `http://127.0.0.1:${server.address().port}`
  browser = await launchChromium(['--headless', '--no-first-run', '--autoplay-policy=no-user-gesture-required'])
  const page = await browser.newPage({ viewport: { width: 1320, height: 860 } })
  await page.goto(`${origin}/bench/`)
  await page.waitForFunction(() => 'benchPlayback' in globalThis)

  const only = process.env.PLAYBACK_BENCH_ONLY // "views" skips the media part
  for (const [label, file] of only === 'views' ? [] : [['10 MB MP3', 'ten.mp3'], ['60 MB WAV', 'sixty.wav']]) {
    const player = []
    const bare = []
    for (let r = 0; r <= RUNS; r++) {
      // The same file under two query strings: an element may reuse what another one fetched.
      const url = `${origin}/media/${file}?run=${r}`
      const t = await page.evaluate(([u, b]) => globalThis.benchPlayback.startCost(u, b), [`${url}&by=player`, `${url}&by=bare`])
      if (r === 0) continue // warms the decoder
      player.push(t.player)
      bare.push(t.bare)
    }
    const p = median(player)
    const b = median(bare)
    console.log(`click to playing, ${label} (network address): player ${p.toFixed(1)} ms, bare <audio> ${b.toFixed(1)} ms, ratio ${(p / b).toFixed(2)}x (goal <= 1.2x; median of ${RUNS})`)
  }

  const pos = await page.evaluate(() => globalThis.benchPlayback.positionCost(2000))
  const views = Object.entries(pos.mounted).filter(([, on]) => on).map(([k]) => k).join(', ')
  console.log(`one playhead update (${views} mounted): median ${pos.median.toFixed(2)} ms, p90 ${pos.p90.toFixed(2)} ms, mean ${pos.mean.toFixed(2)} ms (goal <= 1 ms)`)

  const q = await page.evaluate((runs) => globalThis.benchPlayback.queueOps(50_000, runs), RUNS)
  console.log(`playQueue, 50000 tracks, queue panel open: ${q.playQueue.toFixed(1)} ms (goal <= 16 ms; panel closed ${q.closed.toFixed(1)} ms; the store alone ${q.storeOnly.toFixed(1)} ms; copying the list once ${q.copy.toFixed(1)} ms, x${(q.playQueue / Math.max(q.copy, 0.1)).toFixed(1)})`)
  console.log(`toggleShuffle, 50000 tracks, queue panel open: ${q.toggleShuffle.toFixed(1)} ms (goal <= 16 ms; ${q.rows} rows drawn)`)
} finally {
  await browser?.close().catch(() => {})
  server?.close()
  rmSync(work, { recursive: true, force: true })
}
