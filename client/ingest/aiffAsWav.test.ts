import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, describe, expect, it } from 'vitest'
import { aiffAsWav } from './aiffAsWav'

const dir = mkdtempSync(join(tmpdir(), 'aiff-as-wav-'))
afterAll(() => rmSync(dir, { recursive: true, force: true }))
const sox = (...args: string[]) => execFileSync('sox', args)
const buffer = (b: Buffer) => b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength) as ArrayBuffer

describe('aiffAsWav', () => {
  // sox writes the AIFF and reads the WAV back: the samples must be the ones it wrote.
  it.each([
    ['16-bit stereo', ['-b', '16', '-c', '2'], 'aiff', 44100],
    ['24-bit mono', ['-b', '24', '-c', '1'], 'aiff', 48000],
    ['8-bit mono', ['-b', '8', '-c', '1'], 'aiff', 22050],
    ['AIFF-C', ['-b', '16', '-c', '2'], 'aifc', 44100],
  ])('%s keeps every sample', (_, format, type, rate) => {
    const aiff = join(dir, `in.${type}`)
    sox('-n', '-r', String(rate), ...format, aiff, 'synth', '0.3', 'sine', '440', 'sine', '660', 'gain', '-n', '-3')
    const wav = aiffAsWav(buffer(readFileSync(aiff)))
    expect(wav).not.toBeNull()
    const out = join(dir, 'out.wav')
    writeFileSync(out, new Uint8Array(wav!))
    expect(execFileSync('soxi', ['-r', out]).toString().trim()).toBe(String(rate))
    const raw = (file: string) => sox(file, '-t', 'raw', '-e', 'signed', '-b', '32', '-L', '-')
    const expected = raw(aiff)
    expect(expected.length).toBeGreaterThan(rate)
    expect(raw(out).equals(expected)).toBe(true)
  })

  it('leaves other files, and AIFF it cannot read, to the decoder', () => {
    const wav = join(dir, 'plain.wav')
    sox('-n', '-r', '8000', '-b', '16', '-c', '1', wav, 'synth', '0.1', 'sine', '440')
    expect(aiffAsWav(buffer(readFileSync(wav)))).toBeNull()
    expect(aiffAsWav(new ArrayBuffer(4))).toBeNull()
    // A header cut off before its sound chunk.
    const aiff = readFileSync(join(dir, 'in.aiff'))
    expect(aiffAsWav(buffer(aiff.subarray(0, 40)))).toBeNull()
  })
})
