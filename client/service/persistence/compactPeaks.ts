// Waveform peaks are most of a stored library: 200 numbers a track, about 6 characters
// each as JSON text, parsed one by one at every start. Lists of tracks are stored with
// their peaks moved into one typed array (whole ten-thousandths, two bytes a peak), which
// IndexedDB keeps as raw bytes and which reads back without parsing. A track whose peaks
// would not come back exactly keeps them in the JSON text.

export const PEAK_SCALE = 10_000
/** In `counts`: this element's peaks stayed in the JSON text (or it has none). */
export const INLINE = 0xffff

export interface PackedPeaks {
  /** Per list element: how many of `values` are its peaks, or `INLINE`. */
  counts: Uint16Array
  values: Uint16Array
}

function packable(peaks: unknown): peaks is number[] {
  if (!Array.isArray(peaks) || peaks.length >= INLINE) return false
  for (const v of peaks) {
    if (typeof v !== 'number' || !(v >= 0) || v > 6.5535) return false
    if (Math.round(v * PEAK_SCALE) / PEAK_SCALE !== v) return false
  }
  return true
}

/**
 * The value without the peaks that can be packed, and the packed peaks; null when the
 * value is not a list of records with peaks (it is stored as it is).
 */
export function packPeaks(value: unknown): { rest: unknown[]; packed: PackedPeaks } | null {
  if (!Array.isArray(value) || value.length === 0 || value.length >= 2 ** 32) return null
  let total = 0
  let any = false
  const counts = new Uint16Array(value.length).fill(INLINE)
  for (let i = 0; i < value.length; i++) {
    const peaks = (value[i] as { peaks?: unknown } | null)?.peaks
    if (packable(peaks)) {
      counts[i] = peaks.length
      total += peaks.length
      any = true
    }
  }
  if (!any) return null
  const values = new Uint16Array(total)
  const rest = new Array<unknown>(value.length)
  let at = 0
  for (let i = 0; i < value.length; i++) {
    if (counts[i] === INLINE) {
      rest[i] = value[i]
      continue
    }
    const record = value[i] as { peaks: number[] }
    for (const v of record.peaks) values[at++] = Math.round(v * PEAK_SCALE)
    // Left out of the JSON text: JSON drops members whose value is undefined.
    rest[i] = { ...record, peaks: undefined }
  }
  return { rest, packed: { counts, values } }
}

/** Puts packed peaks back into the parsed list, in place. False when they do not fit it. */
export function unpackPeaks(list: unknown, packed: PackedPeaks | undefined): boolean {
  if (!packed) return true
  const { counts, values } = packed
  if (!Array.isArray(list) || !(counts instanceof Uint16Array) || !(values instanceof Uint16Array)) return false
  if (counts.length !== list.length) return false
  let total = 0
  for (let i = 0; i < counts.length; i++) if (counts[i] !== INLINE) total += counts[i]
  if (total !== values.length) return false
  let at = 0
  for (let i = 0; i < list.length; i++) {
    const n = counts[i]
    if (n === INLINE) continue
    const record = list[i] as Record<string, unknown> | null
    if (record === null || typeof record !== 'object') return false
    const peaks = new Array<number>(n)
    for (let j = 0; j < n; j++) peaks[j] = values[at++] / PEAK_SCALE
    record.peaks = peaks
  }
  return true
}
