// The two metadata sheets: one row per track for distributors, one row per split for
// performing-rights organisations.

import type { Track } from '../../service/records'
import { csvDocument } from './csv'

export type SheetTrack = Partial<
  Pick<Track, 'title' | 'artistName' | 'durationSeconds' | 'isExplicit' | 'releaseInfo' | 'clearance' | 'credits' | 'splits'>
> & { analysis?: Partial<Pick<Track['analysis'], 'bpm' | 'key' | 'scale'>> | null }

const DISTRIBUTOR_COLUMNS = [
  'Title', 'Artist', 'ISRC', 'ISWC', 'UPC', 'Release Date', 'Label', 'Primary Genre', 'Secondary Genre', 'Language',
  'Version', 'Copyright (C)', 'Phonographic (P)', 'Publisher', 'Clearance', 'BPM', 'Key', 'Duration (s)', 'Explicit', 'Credits',
]

const finite = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null)
const rounded = (value: unknown): number | null => {
  const n = finite(value)
  return n === null ? null : Math.round(n)
}

export function distributorCsv(tracks: readonly SheetTrack[]): string {
  const rows = tracks.map((t) => {
    const r = t.releaseInfo ?? {}
    const a = t.analysis ?? {}
    return [
      t.title,
      t.artistName,
      r.isrc,
      r.iswc,
      r.upc,
      r.releaseDate,
      r.label,
      r.primaryGenre,
      r.secondaryGenre,
      r.language,
      r.version,
      r.copyright,
      r.phonographic,
      r.publisher,
      t.clearance?.status,
      finite(a.bpm),
      a.key ? (a.scale ? `${a.key} ${a.scale}` : a.key) : '',
      rounded(t.durationSeconds),
      t.isExplicit ? 'Yes' : 'No',
      (t.credits ?? []).map((c) => `${c.name} (${c.role})`).join('; '),
    ]
  })
  return csvDocument([DISTRIBUTOR_COLUMNS, ...rows])
}

const SPLITS_COLUMNS = ['Title', 'ISRC', 'ISWC', 'Publisher', 'Rights', 'Name', 'Role', 'Share %']

export function splitsCsv(tracks: readonly SheetTrack[]): string {
  const rows = tracks.flatMap((t) =>
    (t.splits ?? []).map((s) => [
      t.title,
      t.releaseInfo?.isrc,
      t.releaseInfo?.iswc,
      t.releaseInfo?.publisher,
      s.side === 'writer' ? 'Writer/Publishing' : 'Master',
      s.name,
      s.role,
      typeof s.pct === 'number' ? s.pct : Number(s.pct),
    ]),
  )
  return csvDocument([SPLITS_COLUMNS, ...rows])
}
