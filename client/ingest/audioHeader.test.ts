import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, describe, expect, it } from 'vitest'
import { sox } from '../../tests/fixtures/audio'
import { decodedBytes, readPcmHeader } from './audioHeader'

const dir = mkdtempSync(join(tmpdir(), 'vaelo-header-'))
afterAll(() => rmSync(dir, { recursive: true, force: true }))

const head = (path: string) => {
  const bytes = readFileSync(path)
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + Math.min(bytes.byteLength, 64 * 1024)) as ArrayBuffer
}

describe('readPcmHeader on files sox wrote', () => {
  it.each([
    ['wav', 48_000, 2, 16, 2.5],
    ['wav', 44_100, 1, 24, 1],
    ['aiff', 44_100, 2, 16, 2],
    ['aif', 96_000, 6, 24, 0.5],
    // WAV with a float format chunk (extensible header) and a LIST chunk before the data
    ['wav', 22_050, 1, 32, 3],
  ])('.%s at %i Hz, %i channels, %i bit, %s s', (ext, rate, channels, bits, seconds) => {
    const out = join(dir, `t-${rate}-${channels}.${ext}`)
    const args = bits === 32 ? ['-e', 'floating-point'] : []
    sox('-n', '-r', rate, '-c', channels, '-b', bits, ...args, out, 'synth', seconds, 'sine', 440)
    expect(readPcmHeader(head(out))).toEqual({ frames: Math.round(rate * seconds), sampleRate: rate, channels })
  }, 30_000)

  it('answers null for other formats and broken headers', () => {
    const flac = join(dir, 't.flac')
    sox('-n', '-r', 44_100, '-c', 1, flac, 'synth', 1, 'sine', 440)
    expect(readPcmHeader(head(flac))).toBeNull()
    expect(readPcmHeader(new ArrayBuffer(0))).toBeNull()
    const cut = head(join(dir, `t-48000-2.wav`)).slice(0, 30)
    expect(readPcmHeader(cut)).toBeNull()
    const random = new Uint8Array(4096).map((_, i) => (i * 7919) % 251)
    expect(readPcmHeader(random.buffer)).toBeNull()
  }, 30_000)
})

describe('decodedBytes', () => {
  it.each([
    [{ frames: 48_000, sampleRate: 48_000, channels: 2 }, 44_100, 44_100 * 2 * 4],
    [{ frames: 44_100 * 600, sampleRate: 44_100, channels: 2 }, 44_100, 211_680_000],
    [{ frames: 10, sampleRate: 22_050, channels: 1 }, 44_100, 80],
  ])('%o at %i Hz → %i bytes', (header, rate, bytes) => {
    expect(decodedBytes(header, rate)).toBe(bytes)
  })
})
