// The analysis engine in Node: time of one 180 s analysis (median of three), and how much the
// engine's WebAssembly memory grows over 20 jobs of which half fail inside the engine.
import { mkdtempSync, rmSync } from 'node:fs'
import { createRequire } from 'node:module'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { it } from 'vitest'
import { analyseSignal, type EssentiaLike } from '../../client/ingest/worker/engine'
import { cadenceClip, readClip } from '../../tests/fixtures/audio'

const require = createRequire(import.meta.url)
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
const MB = 1024 * 1024

it('analysis engine in Node', () => {
  const dir = mkdtempSync(join(tmpdir(), 'vaelo-bench-engine-'))
  try {
    const loaded = require('essentia.js/dist/essentia-wasm.umd.js')
    const wasm = loaded.EssentiaWASM ?? loaded
    const Essentia = require('essentia.js/dist/essentia.js-core.umd.js')
    const essentia: EssentiaLike = new Essentia(wasm)
    const out = join(dir, 'clip.wav')
    cadenceClip({ rate: 44_100, seconds: 180, bpm: 120, cadence: 'A minor', out })
    const samples = readClip(out).channels[0]

    const times: number[] = []
    let result
    for (let run = 0; run < 3; run++) {
      const start = performance.now()
      result = analyseSignal(essentia, samples.slice(), 44_100)
      times.push(performance.now() - start)
    }
    const seconds = median(times) / 1000
    console.log(`ingest: 180 s analysis in Node: ${seconds.toFixed(2)} s (median of 3; ${result?.bpm} BPM, ${result?.key} ${result?.scale})`)
    console.log(`ingest: node-analysis-seconds ${seconds.toFixed(3)}`)

    // A job that fails inside the engine: a signal shorter than the tempo estimator's frames,
    // which it answers with a throw after the signal has been copied in.
    const short = Float32Array.from({ length: 1000 }, (_, i) => Math.sin(i * 0.3) * 0.5)
    const before = wasm.HEAP8.length
    let failed = 0
    for (let job = 0; job < 20; job++) {
      try {
        analyseSignal(essentia, job % 2 ? short : samples.slice(0, 60 * 44_100), 44_100)
      } catch {
        failed++
      }
    }
    const growth = (wasm.HEAP8.length - before) / MB
    console.log(`ingest: wasm heap growth over 20 jobs (${failed} failed): ${growth.toFixed(1)} MB (goal ≤ 64 MB)`)
  } finally {
    rmSync(dir, { recursive: true, force: true })
  }
})
