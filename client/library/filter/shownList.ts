// The shown list of a track page: the library sorted once per (library, sort), then filtered.
// A stable sort followed by an order-keeping filter gives the same list as filtering first,
// so a keystroke in the search field runs only the filter pass.

import { compileFilter, isFilterActive, type FilterTrack, type LibraryFilter } from './filter'
import { sortTracks, type SortTrack, type TrackSort } from './sort'

export type ShownTrack = FilterTrack & SortTrack

export function createShownList<T extends ShownTrack>() {
  let lastTracks: readonly T[] | null = null
  let lastSort: TrackSort | null = null
  let sorted: readonly T[] = []
  return (tracks: readonly T[], filter: LibraryFilter, sort: TrackSort | null): readonly T[] => {
    if (tracks !== lastTracks || sort?.field !== lastSort?.field || sort?.dir !== lastSort?.dir) {
      sorted = sort ? sortTracks(tracks, sort.field, sort.dir) : tracks
      lastTracks = tracks
      lastSort = sort
    }
    if (!isFilterActive(filter)) return sorted
    return sorted.filter(compileFilter(filter))
  }
}
