// The engine on the library's Node build, fed clips made with sox: what the worker measures
// is measured here with the same code.
import { mkdtempSync, rmSync } from 'node:fs'
import { createRequire } from 'node:module'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { cadenceClip, readClip, silenceClip, sineClip } from '../../../tests/fixtures/audio'
import { analyseSignal, energyOf, engineErrorText, wholeTempo, type EngineVector, type EssentiaLike } from './engine'

const require = createRequire(import.meta.url)
const dir = mkdtempSync(join(tmpdir(), 'vaelo-engine-'))
let essentia: EssentiaLike

/** The real engine, with every vector it hands out remembered. */
function tracked(engine: EssentiaLike) {
  const vectors: (EngineVector & { isDeleted(): boolean })[] = []
  const wrapped: EssentiaLike = {
    arrayToVector: (samples) => {
      const v = engine.arrayToVector(samples) as EngineVector & { isDeleted(): boolean }
      vectors.push(v)
      return v
    },
    PercivalBpmEstimator: (...args) => engine.PercivalBpmEstimator(...args),
    KeyExtractor: (...args) => engine.KeyExtractor(...args),
  }
  return { wrapped, vectors }
}

beforeAll(() => {
  const wasm = require('essentia.js/dist/essentia-wasm.umd.js')
  const Essentia = require('essentia.js/dist/essentia.js-core.umd.js')
  essentia = new Essentia(wasm.EssentiaWASM ?? wasm)
}, 60_000)
afterAll(() => rmSync(dir, { recursive: true, force: true }))

describe('analyseSignal', () => {
  it.each([
    { cadence: 'A minor', bpm: 120, key: 'A', scale: 'minor' },
    { cadence: 'F# major', bpm: 100, key: 'F#', scale: 'major' },
  ] as const)('a $bpm BPM click over a $cadence cadence', ({ cadence, bpm, key, scale }) => {
    const out = join(dir, `${bpm}.wav`)
    cadenceClip({ rate: 44_100, seconds: 14, bpm, cadence, out })
    const { wrapped, vectors } = tracked(essentia)
    const result = analyseSignal(wrapped, readClip(out).channels[0], 44_100)
    expect(Math.abs((result.bpm ?? 0) - bpm)).toBeLessThanOrEqual(1)
    expect(result).toMatchObject({ key, scale })
    expect(result.energy).toBeGreaterThan(0)
    expect(result.energy).toBeLessThan(1)
    expect(vectors.every((v) => v.isDeleted())).toBe(true)
  }, 60_000)

  it('gives a full-scale sine energy 1', () => {
    const out = join(dir, 'sine.wav')
    sineClip(out, { seconds: 4 })
    expect(analyseSignal(essentia, readClip(out).channels[0], 44_100).energy).toBe(1)
  }, 60_000)

  it('fails on silence without touching the engine', () => {
    const out = join(dir, 'silence.wav')
    silenceClip(out, { seconds: 4 })
    const { wrapped, vectors } = tracked(essentia)
    expect(() => analyseSignal(wrapped, readClip(out).channels[0], 44_100)).toThrow('the audio is silent')
    expect(() => analyseSignal(wrapped, new Float32Array(0), 44_100)).toThrow('the audio is silent')
    expect(vectors).toHaveLength(0)
  }, 30_000)

  it('releases the signal when the engine throws, and names the bare number it threw', () => {
    const { wrapped, vectors } = tracked(essentia)
    wrapped.KeyExtractor = () => {
      throw 5_243_136
    }
    const tone = Float32Array.from({ length: 44_100 }, (_, i) => Math.sin(i / 7))
    let caught: unknown
    try {
      analyseSignal(wrapped, tone, 44_100)
    } catch (error) {
      caught = error
    }
    expect(caught).toBe(5_243_136)
    expect(engineErrorText(caught)).toBe('analysis engine error (5243136)')
    expect(vectors).toHaveLength(1)
    expect(vectors[0].isDeleted()).toBe(true)
  })
})

describe('result fields', () => {
  it.each([
    [119.6, 120],
    [0, null],
    [0.4, null],
    [-3, null],
    [Number.NaN, null],
  ])('tempo %s is saved as %s', (bpm, whole) => {
    expect(wholeTempo(bpm)).toBe(whole)
  })

  it.each([
    ['silence', new Float32Array(100), 0],
    ['nothing', new Float32Array(0), 0],
    ['a constant 0.1', new Float32Array(100).fill(0.1), 0.3],
    ['clipping square', new Float32Array(100).fill(1), 1],
  ])('energy of %s is %s', (_, samples, energy) => {
    expect(energyOf(samples)).toBe(energy)
  })
})
