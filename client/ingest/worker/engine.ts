import type { AnalysisResult } from '../analysis/messages'

// The measurement itself, free of the worker and the page, so Node tests run the same code
// on the library's Node build. Everything the engine allocates is released on every path:
// a signal vector left behind holds about 30 MB of the engine's memory for good.

export interface EngineVector {
  delete(): void
}

/** The members of an Essentia instance this module calls. */
export interface EssentiaLike {
  arrayToVector(samples: Float32Array): EngineVector
  PercivalBpmEstimator(signal: EngineVector, ...args: unknown[]): { bpm: number }
  KeyExtractor(signal: EngineVector, ...args: unknown[]): { key: string; scale: string; strength?: number }
}

/** Below this RMS (-80 dBFS) a signal is taken as silence. */
export const SILENCE_RMS = 1e-4

function rmsOf(samples: Float32Array): number {
  let sum = 0
  for (let i = 0; i < samples.length; i++) sum += samples[i] * samples[i]
  return Math.sqrt(sum / Math.max(1, samples.length))
}

/** 3 × RMS, clamped to 0..1 and rounded to two decimals: a full-scale sine is 1, quiet material far less. */
export function energyOf(samples: Float32Array): number {
  const rms = rmsOf(samples)
  return Math.round(Math.min(1, Math.max(0, 3 * rms)) * 100) / 100
}

/** A whole tempo, or null for none: the estimator answers 0 (or worse) when it finds no beat. */
export function wholeTempo(bpm: number): number | null {
  const whole = Math.round(bpm)
  return Number.isFinite(whole) && whole > 0 ? whole : null
}

/** The engine throws bare numbers (pointers into its memory); give callers a readable text. */
export function engineErrorText(error: unknown): string {
  if (error instanceof Error && error.message) return error.message
  if (typeof error === 'string' && error) return error
  if (typeof error === 'number') return `analysis engine error (${error})`
  return 'analysis failed'
}

export function analyseSignal(essentia: EssentiaLike, samples: Float32Array, sampleRate: number): AnalysisResult {
  // Silence has no tempo or key; the estimators answer one anyway (or throw), so it fails here.
  if (samples.length === 0 || rmsOf(samples) < SILENCE_RMS) throw new Error('the audio is silent')
  const vector = essentia.arrayToVector(samples)
  try {
    const tempo = essentia.PercivalBpmEstimator(vector, 1024, 2048, 128, 128, 210, 50, sampleRate)
    // The key extractor is given 44100 Hz whatever the signal: the window delivers that rate.
    const key = essentia.KeyExtractor(vector, true, 4096, 4096, 12, 3500, 60, 25, 0.2, 'bgate', 44100, 0.0001, 440, 'cosine', 'hann')
    return { bpm: wholeTempo(tempo.bpm), key: key.key, scale: key.scale, energy: energyOf(samples) }
  } finally {
    vector.delete()
  }
}
