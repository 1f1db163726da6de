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
   * Each track's lower-cased title and artist name (BETWEEN between them), in sorted order and
   * joined into one text, each followed by AFTER; `starts` says where each begins. A query over
   * the whole list jumps from match to match with `indexOf` instead of testing every track, and
   * a narrowed one tests its candidates against the same text: one string for the library
   * instead of one per track. Built on the first search, or ahead of it while idle.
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
    entry = { sorted: sort ? sortTracks(tracks, sort.field, sort.dir) : tracks, joined: '', starts: null }
    bySort.set(key, entry as Prepared<ShownTrack>)
  }
  return entry
}

function searchText(entry: Prepared<ShownTrack>): { joined: string; starts: Int32Array } {
  if (!entry.starts) {
    const sorted = entry.sorted
    const n = sorted.length
    // The titles and names as they are, joined and lower-cased once: a new string per track
    // would leave tens of megabytes behind for the collector at 50,000 tracks.
    const parts = new Array<string>(4 * n)
    const starts = new Int32Array(n + 1)
    for (let i = 0; i < n; i++) {
      const title = sorted[i].title ?? ''
      const artist = sorted[i].artistName ?? ''
      parts[4 * i] = title
      parts[4 * i + 1] = BETWEEN
      parts[4 * i + 2] = artist
      parts[4 * i + 3] = AFTER
      starts[i + 1] = starts[i] + title.length + artist.length + 2
    }
    const raw = parts.join('')
    let joined = raw.toLowerCase()
    // A few characters change length when lower-cased ("İ" becomes two): then each text is
    // lower-cased on its own, and the positions follow.
    if (joined.length !== raw.length) {
      for (let i = 0; i < n; i++) {
        parts[4 * i] = parts[4 * i].toLowerCase()
        parts[4 * i + 2] = parts[4 * i + 2].toLowerCase()
        starts[i + 1] = starts[i] + parts[4 * i].length + parts[4 * i + 2].length + 2
      }
      joined = parts.join('')
    }
    entry.joined = joined
    entry.starts = starts
  }
  return { joined: entry.joined, starts: entry.starts }
}

/** The position of the track whose text holds `at` in the joined text, `from` or later. */
function trackAt(starts: Int32Array, at: number, from: number): number {
  const last = starts.length - 2
  // The next match is most often a few tracks on: step there, and bisect only a long way.
  let lo = from
  for (let k = 0; k < 8 && lo < last && starts[lo + 1] <= at; k++) lo++
  if (lo === last || starts[lo + 1] > at) return lo
  let hi = last
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1
    if (starts[mid] <= at) lo = mid
    else hi = mid - 1
  }
  return lo
}

/** Sorts and lower-cases ahead of the first keystroke, e.g. while the browser is idle. */
export function prepareShownList<T extends ShownTrack>(tracks: readonly T[], sort: TrackSort | null): void {
  searchText(prepared(tracks, sort))
}

/** Everything a filter holds besides its search text, as a comparable key. */
function otherRulesKey(filter: LibraryFilter): string {
  return JSON.stringify({ ...filter, query: undefined })
}

interface Answer<T> {
  query: string
  /** Positions in the sorted list, ascending. */
  matched: Int32Array
  shown: readonly T[]
}

// Answers kept for the queries typed last: deleting characters goes back to one of them.
const RECENT = 12

export function createShownList<T extends ShownTrack>() {
  // The answers for the current list, sort and other rules, newest last.
  let recent: { entry: Prepared<T>; rules: string; answers: Answer<T>[] } | null = null
  // Positions found by the current search, written here and copied out at their final length,
  // so a search over 50,000 tracks grows no array.
  let found = new Int32Array(0)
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
    const sorted = entry.sorted
    if (found.length < sorted.length) found = new Int32Array(sorted.length)
    let count = 0
    const add = (i: number) => {
      if (!others || others(sorted[i])) found[count++] = i
    }
    // Narrowing the query: only the tracks a shorter query matched can match now; the
    // longest such query kept has the fewest.
    let within: Int32Array | null = null
    for (const a of answers) if (query.includes(a.query) && (!within || a.matched.length < within.length)) within = a.matched
    if (!query) {
      if (within) for (let k = 0; k < within.length; k++) add(within[k])
      else for (let i = 0; i < sorted.length; i++) add(i)
    } else if (query.includes(BETWEEN) || query.includes(AFTER)) {
      const visit = (i: number) => matchesApart(sorted[i], query) && add(i)
      if (within) for (let k = 0; k < within.length; k++) visit(within[k])
      else for (let i = 0; i < sorted.length; i++) visit(i)
    } else {
      const { joined, starts } = searchText(entry)
      if (within) {
        // The next match at or after a candidate's text says whether it matches, and passes
        // over every candidate before it.
        let at = -1
        for (let k = 0; k < within.length; k++) {
          const i = within[k]
          if (at < starts[i]) {
            at = joined.indexOf(query, starts[i])
            if (at < 0) break
          }
          if (at < starts[i + 1]) add(i)
        }
      } else {
        for (let at = joined.indexOf(query), i = 0; at >= 0; ) {
          i = trackAt(starts, at, i)
          add(i)
          i++
          at = i < sorted.length ? joined.indexOf(query, starts[i]) : -1
        }
      }
    }
    const matched = found.slice(0, count)
    const shown = new Array<T>(count)
    for (let k = 0; k < count; k++) shown[k] = sorted[matched[k]]
    answers.push({ query, matched, shown })
    if (answers.length > RECENT) answers.shift()
    return shown
  }
}
