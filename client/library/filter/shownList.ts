// The shown list of a track page: the library sorted once per (library, sort), then filtered.
// A stable sort followed by an order-keeping filter gives the same list as filtering first,
// so a keystroke in the search field runs only the filter pass.
//
// The sorted list and its lower-cased search texts are kept per library list (a new list
// arrives whenever any track changes), so coming back to a page neither sorts nor lower-cases
// again. A keystroke that extends the query searches only the tracks the shorter query
// matched: whatever contains the longer text contains the shorter one.

import { compileFilter, isFilterActive, type FilterTrack, type LibraryFilter } from './filter'
import { sortTracks, type SortTrack, type TrackSort } from './sort'

export type ShownTrack = FilterTrack & SortTrack

interface Prepared<T> {
  sorted: readonly T[]
  /** Lower-cased titles and artist names, in sorted order; built on the first search. */
  titles: string[] | null
  artists: string[] | null
}

const preparedByList = new WeakMap<object, Map<string, Prepared<ShownTrack>>>()

function prepared<T extends ShownTrack>(tracks: readonly T[], sort: TrackSort | null): Prepared<T> {
  let bySort = preparedByList.get(tracks)
  if (!bySort) {
    bySort = new Map()
    preparedByList.set(tracks, bySort)
  }
  const key = sort ? `${sort.field} ${sort.dir}` : ''
  let entry = bySort.get(key) as Prepared<T> | undefined
  if (!entry) {
    entry = { sorted: sort ? sortTracks(tracks, sort.field, sort.dir) : tracks, titles: null, artists: null }
    bySort.set(key, entry as Prepared<ShownTrack>)
  }
  return entry
}

function searchTexts(entry: Prepared<ShownTrack>): { titles: string[]; artists: string[] } {
  if (!entry.titles || !entry.artists) {
    const n = entry.sorted.length
    const titles = new Array<string>(n)
    const artists = new Array<string>(n)
    for (let i = 0; i < n; i++) {
      const t = entry.sorted[i]
      titles[i] = (t.title ?? '').toLowerCase()
      artists[i] = (t.artistName ?? '').toLowerCase()
    }
    entry.titles = titles
    entry.artists = artists
  }
  return { titles: entry.titles, artists: entry.artists }
}

/** Sorts and lower-cases ahead of the first keystroke, e.g. while the browser is idle. */
export function prepareShownList<T extends ShownTrack>(tracks: readonly T[], sort: TrackSort | null): void {
  searchTexts(prepared(tracks, sort))
}

/** Everything a filter holds besides its search text, as a comparable key. */
function otherRulesKey(filter: LibraryFilter): string {
  return JSON.stringify({ ...filter, query: undefined })
}

export function createShownList<T extends ShownTrack>() {
  let last: { entry: Prepared<T>; rules: string; query: string; matched: number[]; shown: readonly T[] } | null = null
  return (tracks: readonly T[], filter: LibraryFilter, sort: TrackSort | null): readonly T[] => {
    const entry = prepared(tracks, sort)
    if (!isFilterActive(filter)) return entry.sorted
    const query = (filter.query ?? '').trim().toLowerCase()
    const rules = otherRulesKey(filter)
    const same = last !== null && last.entry === entry && last.rules === rules
    if (same && last!.query === query) return last!.shown

    const rest = { ...filter, query: undefined }
    const others = isFilterActive(rest) ? compileFilter(rest) : null
    const { titles, artists } = query ? searchTexts(entry) : { titles: [], artists: [] }
    const sorted = entry.sorted
    // Narrowing the query: only the tracks matched before can match now.
    const within = same && query.includes(last!.query) ? last!.matched : null
    const matched: number[] = []
    const shown: T[] = []
    const visit = (i: number) => {
      if (query && !titles[i].includes(query) && !artists[i].includes(query)) return
      if (others && !others(sorted[i])) return
      matched.push(i)
      shown.push(sorted[i])
    }
    if (within) for (const i of within) visit(i)
    else for (let i = 0; i < sorted.length; i++) visit(i)
    last = { entry, rules, query, matched, shown }
    return shown
  }
}
