// Ordering of track lists by one column, and how the column headers cycle through orders.

import { TRACK_STATUSES, type Track } from '../../service/records'
import { camelotSortKey } from './camelot'

export type TrackSortField = 'addedAt' | 'title' | 'artist' | 'bpm' | 'key' | 'duration' | 'status'
export type SortDir = 'asc' | 'desc'
export interface TrackSort {
  field: TrackSortField
  dir: SortDir
}

export type SortTrack = Pick<Track, 'title' | 'artistName' | 'durationSeconds' | 'status' | 'addedAt'> & {
  analysis?: Pick<Track['analysis'], 'bpm' | 'camelot'> | null
}

const STATUS_ORDER = new Map<string, number>(TRACK_STATUSES.map((s, i) => [s, i]))

// Locale-aware, and numeric-aware so "Track 2" comes before "Track 10".
const collator = new Intl.Collator(undefined, { numeric: true })
const plainCollator = new Intl.Collator()

const num = (value: unknown, missing: number) => (typeof value === 'number' && Number.isFinite(value) ? value : missing)
const time = (value: string | undefined) => {
  const t = value ? Date.parse(value) : Number.NaN
  return Number.isNaN(t) ? 0 : t
}

type Key = string | number

function keyOf(field: string): (t: SortTrack) => Key {
  switch (field) {
    case 'title':
      return (t) => t.title ?? ''
    case 'artist':
      return (t) => t.artistName ?? ''
    case 'bpm':
      return (t) => num(t.analysis?.bpm, -1)
    case 'key':
      return (t) => camelotSortKey(t.analysis?.camelot)
    case 'duration':
      return (t) => num(t.durationSeconds, 0)
    case 'status':
      return (t) => STATUS_ORDER.get(t.status) ?? STATUS_ORDER.size
    default:
      return (t) => time(t.addedAt)
  }
}

function compareOf(field: string): (a: Key, b: Key) => number {
  if (field === 'title' || field === 'artist') return (a, b) => collator.compare(a as string, b as string)
  if (field === 'key') return (a, b) => plainCollator.compare(a as string, b as string)
  return (a, b) => (a as number) - (b as number)
}

/**
 * A new list in the given order; the input is not changed. Stable, so equal tracks keep
 * the order given. Each track's key is read once, which keeps a 50,000-track sort fast.
 */
export function sortTracks<T extends SortTrack>(tracks: readonly T[], field: TrackSortField | string, dir: SortDir = 'asc'): T[] {
  const key = keyOf(field)
  const compare = compareOf(field)
  const sign = dir === 'desc' ? -1 : 1
  const decorated = tracks.map((track, index) => ({ track, index, key: key(track) }))
  decorated.sort((a, b) => sign * compare(a.key, b.key) || a.index - b.index)
  return decorated.map((d) => d.track)
}

/** The library's header: the active column reverses; another starts "desc" for "#" and BPM. */
export function nextLibrarySort(current: TrackSort, field: TrackSortField): TrackSort {
  if (current.field === field) return { field, dir: current.dir === 'asc' ? 'desc' : 'asc' }
  return { field, dir: field === 'addedAt' || field === 'bpm' ? 'desc' : 'asc' }
}

/** The vaelo page's header: new column, then the other direction, then back to manual order. */
export function nextVaeloSort(current: TrackSort | null, field: TrackSortField): TrackSort | null {
  if (!current || current.field !== field) return { field, dir: field === 'bpm' ? 'desc' : 'asc' }
  if (current.dir === 'asc') return { field, dir: 'desc' }
  return null
}
