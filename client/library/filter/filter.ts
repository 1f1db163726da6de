// The library filter: what the library page shows and, sent as `smartRules`, what a smart
// vaelo holds. The service runs the same rules over the same case table
// (tests/vectors/library-filter.json), so the page and a saved smart vaelo agree.

import type { ClearanceStatus, LibraryFilter as WireFilter, Track, TrackStatus } from '../../service/records'

export type TagMode = 'and' | 'or'

/** Field names are wire format: the filter is sent as a smart vaelo's rules. */
export interface LibraryFilter {
  query?: string
  tagIds?: string[]
  tagMode?: TagMode
  statuses?: string[]
  explicit?: boolean
  bpmMin?: number | null
  bpmMax?: number | null
  camelot?: string[]
  clearances?: string[]
}

export type FilterTrack = Pick<Track, 'title' | 'artistName' | 'tagIds' | 'status' | 'isExplicit'> & {
  analysis?: Pick<Track['analysis'], 'bpm' | 'camelot'> | null
  clearance?: { status?: string | null } | null
}

/** A bound is a finite number; anything else (none, NaN, text) is no bound at all. */
export function bpmBound(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null
}

const filled = (list: readonly unknown[] | undefined) => Array.isArray(list) && list.length > 0

export function isFilterActive(filter: LibraryFilter): boolean {
  return (
    (filter.query ?? '').trim() !== '' ||
    filled(filter.tagIds) ||
    filled(filter.statuses) ||
    filled(filter.camelot) ||
    filled(filter.clearances) ||
    filter.explicit === true ||
    bpmBound(filter.bpmMin) !== null ||
    bpmBound(filter.bpmMax) !== null
  )
}

/** The badge on "Filters". */
export function activeFilterCount(filter: LibraryFilter): number {
  return (
    ((filter.query ?? '').trim() !== '' ? 1 : 0) +
    (filter.tagIds?.length ?? 0) +
    (filter.statuses?.length ?? 0) +
    (filter.explicit === true ? 1 : 0) +
    (bpmBound(filter.bpmMin) !== null || bpmBound(filter.bpmMax) !== null ? 1 : 0) +
    (filled(filter.camelot) ? 1 : 0) +
    (filter.clearances?.length ?? 0)
  )
}

// Lower-casing two texts per track on every keystroke is most of a filter pass over a large
// library; a track record is replaced, never changed, so its lower-cased texts can be kept.
const lowered = new WeakMap<object, { title: string; artist: string }>()

function lowerTexts(track: FilterTrack): { title: string; artist: string } {
  let texts = lowered.get(track)
  if (!texts) {
    texts = { title: (track.title ?? '').toLowerCase(), artist: (track.artistName ?? '').toLowerCase() }
    lowered.set(track, texts)
  }
  return texts
}

/** A filter prepared once, then run over every track. */
export function compileFilter(filter: LibraryFilter): (track: FilterTrack) => boolean {
  const query = (filter.query ?? '').trim().toLowerCase()
  const tagIds = filter.tagIds ?? []
  const anyTag = filter.tagMode === 'or'
  const statuses = new Set(filter.statuses ?? [])
  const explicitOnly = filter.explicit === true
  const bpmMin = bpmBound(filter.bpmMin)
  const bpmMax = bpmBound(filter.bpmMax)
  const camelot = new Set(filter.camelot ?? [])
  const clearances = new Set(filter.clearances ?? [])
  return (track) => {
    if (query) {
      const texts = lowerTexts(track)
      if (!texts.title.includes(query) && !texts.artist.includes(query)) return false
    }
    if (tagIds.length > 0) {
      const has = (id: string) => (track.tagIds ?? []).includes(id)
      if (anyTag ? !tagIds.some(has) : !tagIds.every(has)) return false
    }
    if (statuses.size > 0 && !statuses.has(track.status)) return false
    if (explicitOnly && !track.isExplicit) return false
    const bpm = bpmBound(track.analysis?.bpm)
    if (bpmMin !== null && (bpm === null || bpm < bpmMin)) return false
    if (bpmMax !== null && (bpm === null || bpm > bpmMax)) return false
    if (camelot.size > 0) {
      const code = track.analysis?.camelot
      if (!code || !camelot.has(code)) return false
    }
    if (clearances.size > 0 && !clearances.has(track.clearance?.status || 'unset')) return false
    return true
  }
}

export function matchesFilter(track: FilterTrack, filter: LibraryFilter): boolean {
  return compileFilter(filter)(track)
}

/**
 * The filter as a smart vaelo's rules: only what filters. A bound that is not a finite
 * number is left out (JSON would carry NaN as null), and so are blanks and empty lists.
 */
export function smartRulesOf(filter: LibraryFilter): WireFilter {
  const rules: WireFilter = {}
  const query = filter.query ?? ''
  if (query.trim() !== '') rules.query = query
  if (filled(filter.tagIds)) {
    rules.tagIds = [...filter.tagIds!]
    if (filter.tagMode === 'or') rules.tagMode = 'or'
  }
  if (filled(filter.statuses)) rules.statuses = [...filter.statuses!] as TrackStatus[]
  if (filter.explicit === true) rules.explicit = true
  const bpmMin = bpmBound(filter.bpmMin)
  const bpmMax = bpmBound(filter.bpmMax)
  if (bpmMin !== null) rules.bpmMin = bpmMin
  if (bpmMax !== null) rules.bpmMax = bpmMax
  if (filled(filter.camelot)) rules.camelot = [...filter.camelot!]
  if (filled(filter.clearances)) rules.clearances = [...filter.clearances!] as ClearanceStatus[]
  return rules
}

/** The BPM field's text as a bound: an emptied field removes it; other text is read as a number. */
export function parseBpmField(text: string): number | null {
  if (text.trim() === '') return null
  return bpmBound(Number(text))
}

/** Adds the value when absent, removes it when present; never changes the list given. */
export function toggleIn<T>(list: readonly T[] | undefined, value: T): T[] {
  const current = list ?? []
  return current.includes(value) ? current.filter((v) => v !== value) : [...current, value]
}
