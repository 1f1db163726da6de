import { describe, expect, it } from 'vitest'
import { WORKFLOW_PRESETS } from '../../kit/presets'
import { releaseReadiness } from '../rights/readiness'
import {
  alternateProxy,
  clampSeek,
  commentDots,
  downloadBaseName,
  imageExtension,
  parseBpm,
  pitchChoice,
  randomPalette,
  similarityScore,
  similarTracks,
  TAB_LABELS,
  tabOrder,
  versionProxy,
} from './rules'

type T = Parameters<typeof similarTracks>[1][number]

const t = (id: string, o: { tags?: string[]; camelot?: string | null; bpm?: number | null; artist?: string } = {}): T => ({
  id,
  tagIds: o.tags ?? [],
  artistName: o.artist ?? 'Someone ' + id,
  analysis: { bpm: o.bpm ?? null, camelot: o.camelot ?? null, key: null, scale: null },
})

describe('similarTracks', () => {
  const me = t('me', { tags: ['a', 'b'], camelot: '8A', bpm: 120, artist: 'Nova' })
  it.each([
    ['two shared tags and the same code', t('x', { tags: ['a', 'b'], camelot: '8A' }), 8],
    ['a tempo 8 BPM away only', t('x', { bpm: 128 }), 1],
    ['a tempo 3 BPM away', t('x', { bpm: 117 }), 2],
    ['a tempo 9 BPM away', t('x', { bpm: 129 }), 0],
    ['the relative key', t('x', { camelot: '8B' }), 3],
    ['one step round the wheel', t('x', { camelot: '9A' }), 3],
    ['two steps round the wheel', t('x', { camelot: '10A' }), 0],
    ['the same artist', t('x', { artist: 'Nova' }), 1],
    ['nothing in common', t('x'), 0],
    ['a tag listed twice counts once', t('x', { tags: ['a', 'a'] }), 2],
  ])('%s scores %i', (_, other, score) => {
    expect(similarityScore(me, other)).toBe(score)
  })

  it.each([
    ['both blank', '', ''],
    ['both "Unknown"', 'Unknown', 'Unknown'],
    ['"unknown " in another case', ' unknown ', ' unknown '],
  ])('gives no artist point when %s', (_, a, b) => {
    expect(similarityScore(t('a', { artist: a }), t('b', { artist: b }))).toBe(0)
  })

  it('wraps 12 to 1 and treats a zero tempo as unknown', () => {
    expect(similarityScore(t('a', { camelot: '12A' }), t('b', { camelot: '1A' }))).toBe(3)
    expect(similarityScore(t('a', { bpm: 0 }), t('b', { bpm: 2 }))).toBe(0)
  })

  it('orders by score, keeps library order on ties, drops zero scores and the track itself, takes six', () => {
    const lib = [
      me,
      t('none'),
      t('tie1', { bpm: 128 }),
      t('best', { tags: ['a', 'b'], camelot: '8A' }),
      t('tie2', { bpm: 127 }),
      t('mid', { camelot: '8B' }),
      ...['p', 'q', 'r', 's'].map((id) => t(id, { bpm: 126 })),
    ]
    expect(similarTracks(me, lib).map((x) => x.id)).toEqual(['best', 'mid', 'tie1', 'tie2', 'p', 'q'])
    expect(similarTracks(me, [me, t('none')])).toEqual([])
  })

  it('leaves a library of fresh uploads without artists unrelated', () => {
    const fresh = ['1', '2', '3'].map((id) => t(id, { artist: 'Unknown' }))
    expect(similarTracks(fresh[0], fresh)).toEqual([])
  })
})

describe('tabOrder', () => {
  const labels = (id: string) => tabOrder(WORKFLOW_PRESETS.find((p) => p.id === id)!.trackPanels).map((x) => TAB_LABELS[x])
  it.each([
    ['default', ['Overview', 'Versions', 'Lyrics', 'Credits', 'Deliverables', 'Comments', 'Distribution', 'Analysis']],
    ['producer', ['Overview', 'Deliverables', 'Credits', 'Versions', 'Lyrics', 'Comments', 'Distribution', 'Analysis']],
    ['label', ['Overview', 'Distribution', 'Credits', 'Versions', 'Lyrics', 'Deliverables', 'Comments', 'Analysis']],
    ['publisher', ['Overview', 'Credits', 'Distribution', 'Versions', 'Lyrics', 'Deliverables', 'Comments', 'Analysis']],
    ['sync', ['Overview', 'Distribution', 'Versions', 'Lyrics', 'Credits', 'Deliverables', 'Comments', 'Analysis']],
    ['dj', ['Overview', 'Versions', 'Lyrics', 'Credits', 'Deliverables', 'Comments', 'Distribution', 'Analysis']],
  ])('%s', (id, expected) => {
    expect(labels(id)).toEqual(expected)
  })
  it('ignores panels it does not know', () => {
    expect(tabOrder(['bogus', 'rights', 'release'])).toEqual(['overview', 'distribution', 'versions', 'lyrics', 'credits', 'deliverables', 'comments', 'analysis'])
  })
})

describe('file names and fields', () => {
  it.each([
    ['Mix #2 (final)!', 'Mix 2 final'],
    ['!!!', 'track'],
    ['', 'track'],
    ['  Café_del-Mar  ', 'Caf_del-Mar'],
    ['夜', 'track'],
  ])('base name of %j is %j', (title, base) => {
    expect(downloadBaseName(title)).toBe(base)
  })

  it.each([
    ['128.6', 128],
    ['128', 128],
    [' 90 bpm', 90],
    ['abc', null],
    ['', null],
    ['-5', null],
    ['99999999999999999999', null],
  ])('BPM text %j reads %j', (text, bpm) => {
    expect(parseBpm(text)).toBe(bpm)
  })

  it.each([
    ['Eb', 'D#'],
    ['Bb', 'A#'],
    ['Ab', 'G#'],
    ['C#', 'C#'],
    [null, '-'],
    ['H', '-'],
  ])('stored key %j shows as %j', (key, shown) => {
    expect(pitchChoice(key)).toBe(shown)
  })

  it('names a cover by its bytes before its declared type', () => {
    const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])
    expect(imageExtension(png, 'image/jpeg')).toBe('png')
    expect(imageExtension(new Uint8Array([0xff, 0xd8, 0xff, 0xe0]), '')).toBe('jpg')
    expect(imageExtension(new TextEncoder().encode('RIFF\0\0\0\0WEBPVP8 '), '')).toBe('webp')
    expect(imageExtension(new Uint8Array([1, 2, 3]), 'image/gif')).toBe('gif')
    expect(imageExtension(new Uint8Array([]), '')).toBe('jpg')
  })

  it('draws random palettes from the muted range', () => {
    expect(randomPalette(() => 0)).toEqual(['hsl(0 24% 30%)', 'hsl(0 24% 14%)', 'hsl(0 24% 42%)', 'hsl(0 24% 20%)'])
    expect(randomPalette(() => 0.9999)[0]).toBe('hsl(359 45% 30%)')
  })
})

describe('comment dots and proxies', () => {
  const c = (id: string, ts: number | null) => ({ id, body: 'hi', timestampSeconds: ts, authorName: id === 'anon' ? null : 'Ada', authorUsername: null })
  it('places timed comments within the length and drops the rest', () => {
    const dots = commentDots([c('a', 30), c('b', null), c('c', 150), c('anon', 0)], 120)
    expect(dots.map((d) => [d.id, d.fraction])).toEqual([
      ['a', 0.25],
      ['anon', 0],
    ])
    expect(dots[1].text).toBe('note: hi')
    expect(commentDots([c('a', 1)], 0)).toEqual([])
    expect([clampSeek(150, 120), clampSeek(-1, 120), clampSeek(30, 120)]).toEqual([120, 0, 30])
  })

  it('builds player proxies for versions and alternates', () => {
    const track = { title: 'Song', artistName: 'Nova', artwork: ['#1', '#2', '#3', '#4'], artworkUrl: null }
    const v = versionProxy(track, { id: '7', label: null, durationSeconds: 3, fileSizeBytes: 9, createdAt: '2025-01-01' })
    expect([v.id, v.title, v.fileFormat, v.artistName, v.status]).toEqual(['ver_7', 'Song (older version)', 'WAV', '', 'demo'])
    const a = alternateProxy(track, { id: '3', kind: 'tv', fileFormat: 'MP3', fileSizeBytes: 1, createdAt: '2025-01-01' })
    expect([a.id, a.title, a.fileFormat, a.status]).toEqual(['alt_3', 'Song — TV mix', 'MP3', 'master'])
    expect(alternateProxy(track, { id: '4', kind: 'weird', label: 'Dub', fileFormat: 'ZIP', fileSizeBytes: 1, createdAt: '' }).title).toBe('Song — Dub')
  })
})

describe('releaseReadiness', () => {
  const base = { artworkUrl: null, artistName: 'Unknown', credits: [], releaseInfo: null, tagIds: [], splits: [] }
  it.each([
    ['nothing done', {}, 0, 0, []],
    [
      'all done, splits right',
      {
        artworkUrl: 'x',
        artistName: 'Nova',
        credits: [{ name: 'A', role: 'Producer' }],
        releaseInfo: { isrc: 'X', releaseDate: '2025-01-01', primaryGenre: 'House' },
        tagIds: ['t'],
        splits: [
          { side: 'master', name: 'A', pct: 60 },
          { side: 'master', name: 'B', pct: 40 },
        ],
      },
      8,
      100,
      [],
    ],
    [
      'splits that do not add up are not ready ownership',
      {
        splits: [
          { side: 'master', name: 'A', pct: 99.5 },
          { side: 'writer', name: ' ', pct: 'x' as unknown as number },
        ],
      },
      0,
      0,
      ['Master splits add up to 99.5% — should be 100%.', 'Writer splits add up to 0% — should be 100%.', 'A split is missing a name.'],
    ],
  ])('%s', (_, fields, passed, percent, conflicts) => {
    const r = releaseReadiness({ ...base, ...fields } as never)
    expect([r.passed, r.percent, r.conflicts]).toEqual([passed, percent, conflicts])
  })
})
