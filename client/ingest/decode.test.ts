import { afterEach, describe, expect, it, vi } from 'vitest'
import { decodeAudioFile, decodeTimeoutMs, DecodeError } from './decode'

// The decoding guard with a stand-in for the web view's decoder: a decode that never answers
// ends in a DecodeError and frees the queue, decodes run one at a time, and a file too large
// to hold decoded is never handed to the decoder.

/** A WAV header claiming `frames` stereo 16-bit frames at 44.1 kHz, followed by a little data. */
function wavHeader(frames: number): Blob {
  const v = new DataView(new ArrayBuffer(44 + 16))
  const text = (at: number, s: string) => [...s].forEach((c, i) => v.setUint8(at + i, c.charCodeAt(0)))
  text(0, 'RIFF')
  text(8, 'WAVE')
  text(12, 'fmt ')
  v.setUint32(16, 16, true)
  v.setUint16(20, 1, true)
  v.setUint16(22, 2, true)
  v.setUint32(24, 44_100, true)
  v.setUint16(32, 4, true)
  text(36, 'data')
  v.setUint32(40, frames * 4, true)
  return new Blob([v.buffer])
}

type Decode = (bytes: ArrayBuffer) => Promise<unknown>
function decoder(decode: Decode) {
  const calls: number[] = []
  vi.stubGlobal(
    'OfflineAudioContext',
    class {
      decodeAudioData(bytes: ArrayBuffer) {
        calls.push(bytes.byteLength)
        return decode(bytes)
      }
    },
  )
  return calls
}

afterEach(() => {
  vi.unstubAllGlobals()
  vi.useRealTimers()
})

describe('decodeAudioFile', () => {
  it('gives up on a decode that never answers, and the next file still decodes', async () => {
    vi.useFakeTimers()
    let first = true
    const calls = decoder(() => {
      if (first) {
        first = false
        return new Promise(() => {})
      }
      return Promise.resolve({ duration: 1 })
    })
    const stuck = decodeAudioFile(wavHeader(10), { sampleRate: 44_100 })
    const next = decodeAudioFile(wavHeader(10), { sampleRate: 44_100 })
    const stuckFailed = expect(stuck).rejects.toBeInstanceOf(DecodeError)
    await vi.advanceTimersByTimeAsync(decodeTimeoutMs(60) + 1)
    await stuckFailed
    await expect(next).resolves.toEqual({ duration: 1 })
    expect(calls).toHaveLength(2)
  })

  it('decodes one file at a time', async () => {
    let running = 0
    let most = 0
    decoder(async () => {
      running++
      most = Math.max(most, running)
      await new Promise((r) => setTimeout(r, 5))
      running--
      return {}
    })
    await Promise.all([1, 2, 3].map(() => decodeAudioFile(wavHeader(10), { sampleRate: 44_100 })))
    expect(most).toBe(1)
  })

  it('never decodes a file whose samples would pass the budget, and turns decoder errors into DecodeError', async () => {
    const calls = decoder(() => Promise.reject(new DOMException('Unable to decode audio data', 'EncodingError')))
    // 10 minutes of stereo at 44.1 kHz holds 211,680,000 bytes decoded
    const long = wavHeader(44_100 * 600)
    await expect(decodeAudioFile(long, { sampleRate: 44_100, budgetBytes: 200_000_000 })).rejects.toThrow('too large to decode here')
    expect(calls).toEqual([])
    await expect(decodeAudioFile(long, { sampleRate: 44_100, budgetBytes: 300_000_000 })).rejects.toThrow('cannot be decoded')
    expect(calls).toHaveLength(1)
  })
})
