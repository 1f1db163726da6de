// Audio files of a given size for the playback benchmarks: a quiet tone as WAV, and MP3
// through lame (from the install list).
import { spawnSync } from 'node:child_process'
import { closeSync, openSync, rmSync, writeSync } from 'node:fs'
import { join } from 'node:path'

function run(cmd, args) {
  const r = spawnSync(cmd, args, { encoding: 'utf8' })
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')} failed: ${r.stderr ?? ''}`)
}

/** A 16-bit stereo 44.1 kHz WAV of about `bytes`, a quiet tone (zeros would compress away nothing here anyway). */
export function makeWav(path, bytes) {
  const rate = 44100
  const frames = Math.floor((bytes - 44) / 4)
  const header = Buffer.alloc(44)
  header.write('RIFF', 0)
  header.writeUInt32LE(36 + frames * 4, 4)
  header.write('WAVE', 8)
  header.write('fmt ', 12)
  header.writeUInt32LE(16, 16)
  header.writeUInt16LE(1, 20)
  header.writeUInt16LE(2, 22)
  header.writeUInt32LE(rate, 24)
  header.writeUInt32LE(rate * 4, 28)
  header.writeUInt16LE(4, 32)
  header.writeUInt16LE(16, 34)
  header.write('data', 36)
  header.writeUInt32LE(frames * 4, 40)
  const fd = openSync(path, 'w')
  writeSync(fd, header)
  const chunkFrames = rate
  const chunk = Buffer.alloc(chunkFrames * 4)
  for (let i = 0; i < chunkFrames; i++) {
    const v = Math.round(Math.sin((2 * Math.PI * 440 * i) / rate) * 3000)
    chunk.writeInt16LE(v, i * 4)
    chunk.writeInt16LE(v, i * 4 + 2)
  }
  for (let left = frames; left > 0; left -= chunkFrames) writeSync(fd, chunk, 0, Math.min(left, chunkFrames) * 4)
  closeSync(fd)
}

/** A 320 kbit/s MP3 of about `bytes` (lame from the install list). */
export function makeMp3(path, bytes, work) {
  const seconds = Math.ceil((bytes * 8) / 320_000)
  const wav = join(work, 'mp3-source.wav')
  makeWav(wav, 44 + seconds * 44100 * 4)
  run('lame', ['--quiet', '-b', '320', '--cbr', wav, path])
  rmSync(wav)
}

