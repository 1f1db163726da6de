import { decodeAudioFile } from '../decode'

/** The rate the key extractor assumes; tempo is measured at the same rate. */
export const ANALYSIS_SAMPLE_RATE = 44_100
/** Only the start of a track is analysed: enough for tempo and key, and bounded in memory. */
export const ANALYSIS_SECONDS = 180

export interface AnalysisSignal {
  channel: Float32Array
  sampleRate: number
}

/**
 * One channel of at most `limitSeconds`: the first channel of a mono signal, else the mean
 * of the first two (further channels are left out). Always a fresh array, so its memory can
 * be handed to the worker without taking the decoder's.
 */
export function mixToMono(channels: readonly Float32Array[], sampleRate: number, limitSeconds = ANALYSIS_SECONDS): Float32Array {
  if (channels.length === 0) return new Float32Array(0)
  const n = Math.min(channels[0].length, Math.floor(sampleRate * limitSeconds))
  if (channels.length === 1) return channels[0].slice(0, n)
  const left = channels[0]
  const right = channels[1]
  const mono = new Float32Array(n)
  for (let i = 0; i < n; i++) mono[i] = (left[i] + right[i]) / 2
  return mono
}

/** Decodes audio bytes at the analysis rate and reduces them to the signal the worker measures. */
export async function prepareAnalysisSignal(bytes: Blob | ArrayBuffer): Promise<AnalysisSignal> {
  const blob = bytes instanceof Blob ? bytes : new Blob([bytes])
  const audio = await decodeAudioFile(blob, { sampleRate: ANALYSIS_SAMPLE_RATE })
  const channels: Float32Array[] = []
  for (let c = 0; c < Math.min(2, audio.numberOfChannels); c++) channels.push(audio.getChannelData(c))
  return { channel: mixToMono(channels, audio.sampleRate), sampleRate: audio.sampleRate }
}
