import { decodeAudioFile } from './decode'

/** Rate the waveform's samples are decoded at. */
export const PEAKS_SAMPLE_RATE = 44_100

export interface PeaksResult {
  peaks: number[]
  /** Seconds. */
  duration: number
}

/**
 * `count` bucket maxima of |sample| over the channel, scaled so the loudest is 1 and rounded
 * to three decimals. Buckets past the end of a very short signal are 0; silence stays 0.
 */
export function peaksOf(channel: Float32Array, count = 200): number[] {
  const size = Math.max(1, Math.floor(channel.length / count))
  const values = new Array<number>(count).fill(0)
  let loudest = 0
  for (let g = 0; g < count; g++) {
    const start = g * size
    const end = Math.min(start + size, channel.length)
    let max = 0
    for (let i = start; i < end; i++) {
      const a = Math.abs(channel[i])
      if (a > max) max = a
    }
    values[g] = max
    if (max > loudest) loudest = max
  }
  const scale = loudest > 0 ? loudest : 1
  return values.map((v) => Math.floor((v / scale) * 1000 + 0.5) / 1000)
}

/**
 * The waveform of an audio file from its first channel, and its decoded duration. Fails when
 * the file cannot be decoded here (see `decodeAudioFile`).
 */
export async function computePeaks(file: Blob, count = 200): Promise<PeaksResult> {
  const audio = await decodeAudioFile(file, { sampleRate: PEAKS_SAMPLE_RATE })
  return { peaks: peaksOf(audio.getChannelData(0), count), duration: audio.duration }
}
