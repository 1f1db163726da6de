// Writes an offline library of TRACKS tracks of 60 MB into the real window's Cache Storage
// (as the offline store keeps audio), reads every one back and checks it, and prints the
// quota, the time per track both ways and the throughput. Needs TRACKS × 60 MB free disk.
import { mkdtempSync, rmSync, statfsSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { freePort, sleep, startDriver, until, windowEnv } from '../lib/window.mjs'

const TRACKS = Number(process.env.WEBSTORE_BENCH_TRACKS ?? 80)
const TRACK_BYTES = 60_000_000
const binary = process.env.VAELO_HOST_BINARY

const home = mkdtempSync(join(tmpdir(), 'vaelo-webstore-bench-'))
const disk = statfsSync(home)
const free = disk.bavail * disk.bsize
if (free < TRACKS * TRACK_BYTES * 1.2) {
  console.log(`webstore bench skipped: ${(free / 1e9).toFixed(1)} GB free, ${((TRACKS * TRACK_BYTES * 1.2) / 1e9).toFixed(1)} GB needed`)
  rmSync(home, { recursive: true, force: true })
  process.exit(0)
}

const driver = await startDriver(windowEnv(home, { NO_AT_BRIDGE: '1' }))

try {
  const { run } = await driver.open(binary, await freePort(), { timeouts: { script: 60_000 } })
  await until(run, "arguments[0](document.readyState === 'complete')", 'the window never loaded its page')
  // The work runs on in the page and is polled: one WebDriver call may not last that long.
  const started = await run(
    `const [tracks, size, done] = arguments
     window.benchResult = null
     done('started')
     ;(async () => {
       const { quota } = await navigator.storage.estimate()
       const body = new Uint8Array(size), block = new Uint8Array(65536).map((_, i) => (i * 7) % 253)
       for (let at = 0; at < size; at += block.length) body.set(block.subarray(0, Math.min(block.length, size - at)), at)
       const cache = await caches.open('vaelo-audio-bench')
       const t0 = performance.now()
       for (let i = 0; i < tracks; i++) {
         body[0] = i % 256; body[size - 1] = (i * 3) % 256
         await cache.put('/offline/track-' + i, new Response(body, { headers: { 'Content-Type': 'audio/wav' } }))
       }
       const t1 = performance.now()
       for (let i = 0; i < tracks; i++) {
         const back = new Uint8Array(await (await cache.match('/offline/track-' + i)).arrayBuffer())
         if (back.length !== size || back[0] !== i % 256 || back[size - 1] !== (i * 3) % 256 || back[777777] !== body[777777])
           throw new Error('track ' + i + ' came back different')
       }
       const t2 = performance.now()
       const { usage } = await navigator.storage.estimate()
       await caches.delete('vaelo-audio-bench')
       window.benchResult = { quota, usage, write: t1 - t0, read: t2 - t1 }
     })().catch((e) => { window.benchResult = { error: String(e) } })`,
    [TRACKS, TRACK_BYTES],
  )
  if (started !== 'started') throw new Error(String(started))
  let result = null
  while (!(result = await run('arguments[0](window.benchResult)'))) await sleep(2000)
  if (result.error) throw new Error(result.error)
  const total = TRACKS * TRACK_BYTES
  console.log(`offline library in the real window's Cache Storage: ${TRACKS} tracks of 60 MB (${(total / 1e9).toFixed(1)} GB)`)
  console.log(`  quota ${(result.quota / 1e9).toFixed(1)} GB, usage after writing ${(result.usage / 1e9).toFixed(2)} GB`)
  console.log(`  write ${(result.write / TRACKS).toFixed(0)} ms/track (${(total / 1e6 / (result.write / 1000)).toFixed(0)} MB/s)`)
  console.log(`  read back and checked ${(result.read / TRACKS).toFixed(0)} ms/track (${(total / 1e6 / (result.read / 1000)).toFixed(0)} MB/s)`)
} finally {
  await driver.close()
  rmSync(home, { recursive: true, force: true })
}
