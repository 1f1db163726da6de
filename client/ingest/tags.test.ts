import { spawnSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, describe, expect, it } from 'vitest'
import type { Track } from '../service'
import { duplicateOf } from './duplicates'
import { readFileTags, tagPatch } from './tags'

const dir = mkdtempSync(join(tmpdir(), 'vaelo-tags-'))
afterAll(() => rmSync(dir, { recursive: true, force: true }))

/** One second of tone written by ffmpeg with the given tags. */
function tagged(name: string, tags: Record<string, string>): Blob {
  const out = join(dir, name)
  const meta = Object.entries(tags).flatMap(([k, v]) => ['-metadata', `${k}=${v}`])
  const r = spawnSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=1', ...meta, out])
  if (r.status !== 0) throw new Error(`ffmpeg failed: ${r.stderr}`)
  return new Blob([readFileSync(out)])
}

describe('readFileTags', () => {
  it.each([
    ['song.mp3', { title: 'Night Drive', artist: 'Mara Lin' }, { title: 'Night Drive', artist: 'Mara Lin' }],
    ['song.flac', { title: 'Übergang', artist: 'Kæde' }, { title: 'Übergang', artist: 'Kæde' }],
    ['song.m4a', { title: '  Tape   Hiss ', album_artist: 'The Loops' }, { title: 'Tape Hiss', artist: 'The Loops' }],
    ['bare.wav', {}, {}],
  ])('%s', async (name, tags, expected) => {
    expect(await readFileTags(tagged(name, tags))).toEqual(expected)
  }, 30_000)

  it('reads nothing from bytes that are no audio file', async () => {
    expect(await readFileTags(new Blob([new Uint8Array(512).fill(7)]))).toEqual({})
  })
})

describe('tagPatch', () => {
  const track = { title: 'song', artistName: 'Demo Member' }
  it.each([
    [{}, null],
    [{ title: 'song' }, null],
    [{ title: 'Night Drive' }, { title: 'Night Drive' }],
    [{ artist: 'Mara Lin' }, { artistName: 'Mara Lin' }],
    [{ title: 'A', artist: 'B' }, { title: 'A', artistName: 'B' }],
  ])('%o → %o', (tags, patch) => {
    expect(tagPatch(track, tags)).toEqual(patch)
  })
})

describe('duplicateOf', () => {
  const t = (title: string, fileSizeBytes: number, fileFormat: string) => ({ title, fileSizeBytes, fileFormat }) as Track
  const library = [t('Song', 1000, 'WAV'), t('Night Drive', 2000, 'MP3'), t('Stem 1', 3000, 'WAV')]
  it.each([
    ['song.wav', 1000, undefined, 'Song'],
    ['SONG.WAV', 1000, undefined, 'Song'],
    ['song.wav', 1001, undefined, undefined],
    ['song.flac', 1000, undefined, undefined],
    ['01 night drive.mp3', 2000, 'Night Drive', 'Night Drive'],
    ['Stem 2.wav', 3000, undefined, undefined],
    ['empty.wav', 0, undefined, undefined],
  ])('%s of %i bytes (tag title %s) → %s', (name, size, tagTitle, match) => {
    expect(duplicateOf({ name, size }, tagTitle, library)).toBe(match)
  })
})
