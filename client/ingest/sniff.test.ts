import { describe, expect, it } from 'vitest'
import vectors from '../../tests/vectors/audio-sniff.json'
import { sniffAudio, sniffFile } from './sniff'

const bytesOf = (hex: string) => Uint8Array.from((hex.replace(/\s+/g, '').match(/../g) ?? []).map((h) => parseInt(h, 16)))

describe('audio by its content (shared case table)', () => {
  it.each(vectors.cases.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    expect(sniffAudio(bytesOf(c.hex))).toBe(c.expect)
  })

  it('reads a file by its first bytes', async () => {
    expect(await sniffFile(new Blob([bytesOf('52494646 24080000 57415645'), new Uint8Array(1000)]))).toBe('wav')
    expect(await sniffFile(new Blob(['just some notes\n']))).toBe(null)
  })
})
