import { readPcmHeader, decodedBytes } from './audioHeader'
import { probeDuration } from './probeDuration'
import { aiffAsWav } from './aiffAsWav'

// Local decoding of audio files, shared by the waveform peaks of an upload and the signal of
// a scan. Decoding holds every sample of a file in memory at once, so files are decoded one
// at a time, never beyond a budget, and never for longer than a time limit: a web view that
// lacks a decoder element can leave `decodeAudioData` unanswered for good.

/** Above this many bytes of decoded samples a file is not decoded on the device. */
export const DECODE_BUDGET_BYTES = 1024 ** 3

/** What a decode may take: a generous base plus time in proportion to the file's size. */
export function decodeTimeoutMs(fileBytes: number): number {
  return 20_000 + Math.ceil(fileBytes / 2_000)
}

export class DecodeError extends Error {
  /**
   * True when the decoder itself refused the bytes: the file is not audio it can read. A file
   * too large to try, or a decode that ran out of time, says nothing about the file.
   */
  readonly undecodable: boolean
  constructor(message: string, undecodable = false) {
    super(message)
    this.name = 'DecodeError'
    this.undecodable = undecodable
  }
}

/** Rejects with `DecodeError(label)` when `work` has not settled after `ms`. */
export function withTimeout<T>(work: Promise<T>, ms: number, label: string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new DecodeError(label)), ms)
    work.then(
      (value) => {
        clearTimeout(timer)
        resolve(value)
      },
      (error) => {
        clearTimeout(timer)
        reject(error)
      },
    )
  })
}

let tail: Promise<unknown> = Promise.resolve()

/** Runs `task` after every decode queued before it has settled. */
export function decodeInTurn<T>(task: () => Promise<T>): Promise<T> {
  const run = tail.then(task, task)
  tail = run.catch(() => undefined)
  return run
}

/**
 * Estimated bytes of samples a decode of `file` to `rate` would hold: from a WAV or AIFF
 * header when the file has one, else from its playing time (two channels assumed); null
 * when neither is known.
 */
export async function estimateDecodedBytes(file: Blob, rate: number): Promise<number | null> {
  try {
    const header = readPcmHeader(await file.slice(0, 64 * 1024).arrayBuffer())
    if (header) return decodedBytes(header, rate)
  } catch {
    // An unreadable start of file is decided by the decoder below.
  }
  const seconds = await probeDuration(file)
  return seconds === undefined ? null : Math.ceil(seconds * rate) * 2 * 4
}

export interface DecodeOptions {
  /** The rate the samples come out at. */
  sampleRate: number
  budgetBytes?: number
}

/**
 * Decodes `file` into samples at `sampleRate`, in turn with every other decode of the window.
 * Fails with `DecodeError` when the file is too large to decode here, cannot be decoded, or
 * takes too long.
 */
export function decodeAudioFile(file: Blob, options: DecodeOptions): Promise<AudioBuffer> {
  return decodeInTurn(async () => {
    const budget = options.budgetBytes ?? DECODE_BUDGET_BYTES
    const estimate = await estimateDecodedBytes(file, options.sampleRate)
    if (estimate !== null && estimate > budget) throw new DecodeError('too large to decode here')
    const read = await file.arrayBuffer()
    const bytes = aiffAsWav(read) ?? read
    // An offline context opens no audio device and decodes straight to the rate asked for.
    const context = new OfflineAudioContext({ numberOfChannels: 1, length: 1, sampleRate: options.sampleRate })
    try {
      return await withTimeout(context.decodeAudioData(bytes), decodeTimeoutMs(bytes.byteLength), 'decoding took too long')
    } catch (error) {
      if (error instanceof DecodeError) throw error
      throw new DecodeError('cannot be decoded', true)
    }
  })
}

/** Whether this web view can decode audio off screen. */
export function canDecodeAudio(): boolean {
  return typeof OfflineAudioContext !== 'undefined'
}
