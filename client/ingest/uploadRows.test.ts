import { beforeEach, describe, expect, it } from 'vitest'
import type { Track } from '../service'
import { UploadError } from './transport'
import { addFiles, anyUploading, clearRows, resetRows, uploadRows } from './uploadRows'
import { NOT_AUDIO, RefusedFile, UNDECODABLE } from './uploadTrack'

const file = (name: string, size = 4) => new File([new Uint8Array(size)], name)
const rows = () => uploadRows.getState().rows.map((r) => [r.file.name, r.status, r.pct, r.error ?? null])

/** An upload each test settles by hand. */
function controlled() {
  const waiting = new Map<string, { ok: (t: Track) => void; fail: (e: unknown) => void; progress: (pct: number) => void }>()
  const uploaded: string[] = []
  const deps = {
    upload: (f: File, o: { onProgress: (p: { loaded: number; total: number; pct: number }) => void }) =>
      new Promise<Track>((ok, fail) => {
        waiting.set(f.name, { ok, fail, progress: (pct) => o.onProgress({ loaded: pct, total: 1, pct }) })
      }),
    onUploaded: (t: Track) => uploaded.push(t.id),
  }
  return { deps, waiting, uploaded }
}

beforeEach(() => resetRows())

describe('adding files', () => {
  it('starts audio files by extension all at once and lists the others as refused', async () => {
    const { deps, waiting } = controlled()
    const done = addFiles([file('song.WAV'), file('notes.txt'), file('take.final.mp3'), file('README')], deps)
    expect(rows()).toEqual([
      ['song.WAV', 'uploading', 0, null],
      ['notes.txt', 'refused', 0, 'not an audio file'],
      ['take.final.mp3', 'uploading', 0, null],
      ['README', 'refused', 0, 'not an audio file'],
    ])
    expect([...waiting.keys()]).toEqual(['song.WAV', 'take.final.mp3'])
    waiting.get('song.WAV')!.ok({ id: 't1' } as Track)
    waiting.get('take.final.mp3')!.ok({ id: 't2' } as Track)
    await done
  })

  it('keeps other rows going when one fails, and shows plain texts only', async () => {
    const { deps, waiting, uploaded } = controlled()
    const done = addFiles([file('a.wav'), file('b.wav'), file('c.wav')], deps)
    waiting.get('a.wav')!.progress(0.25)
    expect(rows()[0]).toEqual(['a.wav', 'uploading', 0.25, null])
    waiting.get('a.wav')!.fail(new UploadError('That file type is not supported.'))
    waiting.get('b.wav')!.fail(new TypeError("Cannot read properties of undefined (reading 'track')"))
    waiting.get('c.wav')!.ok({ id: 't3' } as Track)
    await done
    expect(rows()).toEqual([
      ['a.wav', 'error', 0.25, 'That file type is not supported.'],
      ['b.wav', 'error', 0, 'Upload failed.'],
      ['c.wav', 'done', 1, null],
    ])
    expect(anyUploading()).toBe(false)
    expect(uploaded).toEqual(['t3'])
  })

  it('shows a file refused before sending as refused, with its own text', async () => {
    const { deps, waiting } = controlled()
    const done = addFiles([file('broken.wav'), file('renamed.mp3')], deps)
    waiting.get('broken.wav')!.fail(new RefusedFile(UNDECODABLE))
    waiting.get('renamed.mp3')!.fail(new RefusedFile(NOT_AUDIO))
    await done
    expect(rows()).toEqual([
      ['broken.wav', 'refused', 0, UNDECODABLE],
      ['renamed.mp3', 'refused', 0, 'not an audio file'],
    ])
    expect(clearRows()).toBe(true)
  })

  it('appends a second batch and refuses to clear until every file has settled', async () => {
    const { deps, waiting } = controlled()
    const first = addFiles([file('one.wav')], deps)
    const second = addFiles([file('two.flac')], deps)
    expect(rows().map((r) => r[0])).toEqual(['one.wav', 'two.flac'])
    waiting.get('one.wav')!.ok({ id: 't1' } as Track)
    await first
    expect(anyUploading()).toBe(true)
    expect(clearRows()).toBe(false)
    expect(rows()).toHaveLength(2)
    waiting.get('two.flac')!.fail(new UploadError('Upload failed (500).'))
    await second
    expect(clearRows()).toBe(true)
    expect(rows()).toEqual([])
  })

  it('marks a file that seems to be in the library already', async () => {
    const { deps, waiting } = controlled()
    const done = addFiles([file('song.wav', 10), file('new.wav', 11)], {
      ...deps,
      findDuplicate: async (f) => (f.size === 10 ? 'Song' : undefined),
    })
    await new Promise((r) => setTimeout(r, 0))
    expect(uploadRows.getState().rows.map((r) => r.duplicateOf)).toEqual(['Song', undefined])
    for (const w of waiting.values()) w.ok({ id: 'x' } as Track)
    await done
  })
})
