// The bars of a waveform: sampled from the track's peaks, or a stable pseudo-waveform
// drawn from a hash of the track id when it has none.

/** FNV-1a over the seed's UTF-16 units, then a MurmurHash2-style mix; four decimals in [0, 1). */
export function barNoise(seed: string, n: number): number {
  let h = (2166136261 ^ n) >>> 0
  for (let i = 0; i < seed.length; i++) {
    h = Math.imul(h ^ seed.charCodeAt(i), 16777619) >>> 0
  }
  h = (h ^ (h >>> 13)) >>> 0
  h = Math.imul(h, 1540483477) >>> 0
  h = (h ^ (h >>> 15)) >>> 0
  return (h % 10000) / 10000
}

function clamp01(v: unknown): number {
  return typeof v === 'number' && v > 0 ? (v < 1 ? v : 1) : 0
}

/**
 * One value per bar. Peaks are sampled nearest-lower; the index is worked out in integers
 * (y × length ÷ bars) because the fraction y ÷ bars × length lands just below whole
 * numbers (bar 46 of 80 over 200 peaks is 114.999…, not 115).
 */
export function barValues(seed: string, peaks: readonly number[] | null | undefined, bars: number): number[] {
  const count = Math.max(0, Math.floor(Number.isFinite(bars) ? bars : 0))
  const out = new Array<number>(count)
  if (peaks && peaks.length > 0) {
    const length = peaks.length
    for (let y = 0; y < count; y++) out[y] = clamp01(peaks[Math.floor((y * length) / count)])
    return out
  }
  for (let y = 0; y < count; y++) {
    const a = barNoise(seed, y)
    const b = barNoise(seed, 7 * y + 3)
    out[y] = Math.min(1, 0.18 + (a * 0.55 + b * 0.27) * (0.5 + 0.5 * Math.sin((Math.PI * y) / count)))
  }
  return out
}

/** The number of bars drawn as played for a progress fraction. */
export function playedBars(progress: number, bars: number): number {
  if (!Number.isFinite(progress) || progress <= 0) return 0
  return Math.min(bars, Math.round(Math.min(1, progress) * bars))
}

/** Fraction of a click at `x` across a control starting at `left` and `width` wide. */
export function clickFraction(x: number, left: number, width: number): number {
  if (!(width > 0)) return 0
  const f = (x - left) / width
  return f <= 0 || !Number.isFinite(f) ? 0 : f >= 1 ? 1 : f
}

const fallbackCache = new Map<string, readonly number[]>()
const peaksCache = new WeakMap<readonly number[], Map<number, readonly number[]>>()
const FALLBACK_LIMIT = 4000

/**
 * Bar values kept per seed, peaks and bar count, so progress updates only recolour bars.
 * Peak lists are keyed by identity (a refetched track brings a new list and a new entry).
 */
export function cachedBarValues(seed: string, peaks: readonly number[] | null | undefined, bars: number): readonly number[] {
  if (peaks && peaks.length > 0) {
    let byCount = peaksCache.get(peaks)
    if (!byCount) peaksCache.set(peaks, (byCount = new Map()))
    let values = byCount.get(bars)
    if (!values) byCount.set(bars, (values = barValues(seed, peaks, bars)))
    return values
  }
  const key = `${bars}\u0000${seed}`
  let values = fallbackCache.get(key)
  if (!values) {
    if (fallbackCache.size >= FALLBACK_LIMIT) fallbackCache.delete(fallbackCache.keys().next().value!)
    fallbackCache.set(key, (values = barValues(seed, null, bars)))
  }
  return values
}
