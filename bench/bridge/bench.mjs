// Drives the real host window over WebDriver and times host commands called from the page.
// Figures: microseconds per `atmos_position` round trip with an empty slot and with a playing
// player, the same for `host.version` (the channel's cheapest built-in answer) as the
// reference, and the share of the 250 ms poll interval one call costs.
import { execFileSync } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { freePort, sleep, startDriver, until, windowEnv } from '../lib/window.mjs'

const CALLS = 10_000
const RUNS = 3
const binary = process.env.VAELO_HOST_BINARY


const home = mkdtempSync(join(tmpdir(), 'vaelo-bridge-bench-'))
const tone = join(home, 'tone.wav')
execFileSync('sox', ['-n', '-r', '44100', '-c', '2', tone, 'synth', '60', 'sine', '440'])

const documentPort = await freePort()
const driver = await startDriver(windowEnv(home, { VAELO_AUDIO_SINK: 'fakesink' }))

try {
  const { session, run } = await driver.open(binary, documentPort)
  await until(run, 'arguments[0](!!window.vaeloHost)', 'the page never offered the host bridge')
  await driver.wd('POST', `/session/${session}/timeouts`, { script: 600_000 })

  // Times `count` sequential calls of one command from the page, in microseconds per call.
  const timeCalls = (name, count) =>
    run(
      `const [name, count, done] = arguments
       ;(async () => {
         for (let i = 0; i < 200; i++) await window.vaeloHost.invoke(name, {})
         const start = performance.now()
         for (let i = 0; i < count; i++) await window.vaeloHost.invoke(name, {})
         done((performance.now() - start) * 1000 / count)
       })().catch((e) => done('error: ' + e))`,
      [name, count],
    )
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
  const once = async (name) => {
    const us = await timeCalls(name, CALLS)
    if (typeof us !== 'number') throw new Error(`${name}: ${us}`)
    return us
  }
  // Reference and subject alternate, so drift on the shared machine hits both alike.
  const versionRuns = []
  const emptyRuns = []
  const playingRuns = []
  for (let r = 0; r < RUNS; r++) {
    versionRuns.push(await once('host.version'))
    emptyRuns.push(await once('atmos_position'))
  }
  const loaded = await run(
    `arguments[1](window.vaeloHost.invoke('atmos_load', { url: arguments[0], position: 5, volume: 0, autoplay: true })
       .then(() => 'ok', (e) => String(e)))`,
    ['file://' + tone],
  )
  if (loaded !== 'ok') throw new Error('atmos_load: ' + loaded)
  await sleep(500)
  for (let r = 0; r < RUNS; r++) {
    versionRuns.push(await once('host.version'))
    playingRuns.push(await once('atmos_position'))
  }
  const version = median(versionRuns)
  const emptySlot = median(emptyRuns)
  const playing = median(playingRuns)
  const position = await run(`window.vaeloHost.invoke('atmos_position', {}).then(arguments[0])`)
  await run(`window.vaeloHost.invoke('atmos_stop', {}).then(() => arguments[0]())`)

  const f = (n) => n.toFixed(1)
  console.log(`bridge round trip, ${CALLS} sequential calls from the page, median of ${RUNS} runs (reference: ${versionRuns.length})`)
  console.log(`  host.version (reference)           ${f(version)} µs/call`)
  console.log(`  atmos_position, empty slot         ${f(emptySlot)} µs/call  (${(emptySlot / version).toFixed(2)}× reference)`)
  console.log(`  atmos_position, playing player     ${f(playing)} µs/call  (${(playing / version).toFixed(2)}× reference; position read ${Number(position).toFixed(2)} s)`)
  console.log(`  one poll's share of the 250 ms interval: ${((playing / 250_000) * 100).toFixed(3)} %`)
} finally {
  await driver.close()
  rmSync(home, { recursive: true, force: true })
}
