// The shown list of a track page: the library sorted once per (library, sort), then filtered.
// A stable sort followed by an order-keeping filter gives the same list as filtering first,
// so a keystroke in the search field runs only the filter pass.
//
// The sorted list and its lower-cased search texts are kept per library list (a new list
// arrives whenever any track changes), so coming back to a page neither sorts nor lower-cases
// again. A keystroke that extends the query searches only the tracks the shorter query
// matched: whatever contains the longer text contains the shorter one. The answers to the
// last few queries are kept, so deleting characters shows a list already worked out.

import { compileFilter, isFilterActive, type FilterTrack, type LibraryFilter } from './filter'
import { sortTracks, type SortTrack, type TrackSort } from './sort'

export type ShownTrack = FilterTrack & SortTrack

interface Prepared<T> {
  sorted: readonly T[]
  /**
   * Each track's lower-cased title and artist name in one text, in sorted order, so a search
   * runs one `includes` per track; built on the first search.
   */
  texts: string[] | null
  /**
   * The same texts joined into one, each followed by AFTER, and where each begins: a query over
   * the whole list jumps from match to match with `indexOf` instead of testing every track.
   */
  joined: string
  starts: Int32Array | null
}

// Between the title and the artist name in a search text, and after each track's text in the
// joined one: a query holding either could match across texts, so such a query is checked
// against each title and artist name on its own.
const BETWEEN = '\u0000'
const AFTER = '\u0001'

function matchesApart(track: ShownTrack, query: string): boolean {
  return (track.title ?? '').toLowerCase().includes(query) || (track.artistName ?? '').toLowerCase().includes(query)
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
    entry = { sorted: sort ? sortTracks(tracks, sort.field, sort.dir) : tracks, texts: null, joined: '', starts: null }
    bySort.set(key, entry as Prepared<ShownTrack>)
  }
  return entry
}

function searchTexts(entry: Prepared<ShownTrack>): { texts: string[]; joined: string; starts: Int32Array } {
  if (!entry.texts || !entry.starts) {
    const n = entry.sorted.length
    const texts = new Array<string>(n)
    const starts = new Int32Array(n + 1)
    for (let i = 0; i < n; i++) {
      const t = entry.sorted[i]
      texts[i] = `${(t.title ?? '').toLowerCase()}${BETWEEN}${(t.artistName ?? '').toLowerCase()}`
      starts[i + 1] = starts[i] + texts[i].length + 1
    }
    entry.texts = texts
    entry.joined = texts.join(AFTER) + AFTER
    entry.starts = starts
  }
  return { texts: entry.texts, joined: entry.joined, starts: entry.starts }
}

/** The position of the track whose text holds `at` in the joined text. */
function trackAt(starts: Int32Array, at: number, from: number): number {
  let lo = from
  let hi = starts.length - 2
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1
    if (starts[mid] <= at) lo = mid
    else hi = mid - 1
  }
  return lo
}

/** Sorts and lower-cases ahead of the first keystroke, e.g. while the browser is idle. */
export function prepareShownList<T extends ShownTrack>(tracks: readonly T[], sort: TrackSort | null): void {
  searchTexts(prepared(tracks, sort))
}

/** Everything a filter holds besides its search text, as a comparable key. */
function otherRulesKey(filter: LibraryFilter): string {
  return JSON.stringify({ ...filter, query: undefined })
}

interface Answer<T> {
  query: string
  /** Positions in the sorted list. */
  matched: number[]
  shown: readonly T[]
}

// Answers kept for the queries typed last: deleting characters goes back to one of them.
const RECENT = 12

export function createShownList<T extends ShownTrack>() {
  // The answers for the current list, sort and other rules, newest last.
  let recent: { entry: Prepared<T>; rules: string; answers: Answer<T>[] } | null = null
  return (tracks: readonly T[], filter: LibraryFilter, sort: TrackSort | null): readonly T[] => {
    const entry = prepared(tracks, sort)
    if (!isFilterActive(filter)) return entry.sorted
    const query = (filter.query ?? '').trim().toLowerCase()
    const rules = otherRulesKey(filter)
    if (!recent || recent.entry !== entry || recent.rules !== rules) recent = { entry, rules, answers: [] }
    const answers = recent.answers
    const kept = answers.findIndex((a) => a.query === query)
    if (kept >= 0) {
      const answer = answers[kept]
      answers.splice(kept, 1)
      answers.push(answer)
      return answer.shown
    }

    const rest = { ...filter, query: undefined }
    const others = isFilterActive(rest) ? compileFilter(rest) : null
    const search = query ? searchTexts(entry) : null
    const texts = search?.texts ?? []
    const split = query.includes(BETWEEN) || query.includes(AFTER)
    const sorted = entry.sorted
    // Narrowing the query: only the tracks a shorter query matched can match now; the
    // longest such query kept has the fewest.
    let within: number[] | null = null
    for (const a of answers) if (query.includes(a.query) && (!within || a.matched.length < within.length)) within = a.matched
    const matched: number[] = []
    const shown: T[] = []
    const visit = (i: number) => {
      if (query && (split ? !matchesApart(sorted[i], query) : !texts[i].includes(query))) return
      if (others && !others(sorted[i])) return
      matched.push(i)
      shown.push(sorted[i])
    }
    if (within) for (const i of within) visit(i)
    else if (search && !split) {
      const { joined, starts } = search
      for (let at = joined.indexOf(query), i = 0; at >= 0; ) {
        i = trackAt(starts, at, i)
        if (!others || others(sorted[i])) {
          matched.push(i)
          shown.push(sorted[i])
        }
        i++
        at = i < sorted.length ? joined.indexOf(query, starts[i]) : -1
      }
    } else for (let i = 0; i < sorted.length; i++) visit(i)
    answers.push({ query, matched, shown })
    if (answers.length > RECENT) answers.shift()
    return shown
  }
}
