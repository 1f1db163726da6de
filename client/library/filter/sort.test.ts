import { describe, expect, it } from 'vitest'
import { nextLibrarySort, nextVaeloSort, sortTracks, type SortTrack, type TrackSort } from './sort'
import { createShownList } from './shownList'
import { matchesFilter, type LibraryFilter } from './filter'
import { clickSelect, EMPTY_SELECTION, pruneSelection, selectAll, type Selection } from './selection'

type T = SortTrack & { id: string; tagIds: string[]; isExplicit: boolean }
let n = 0
function track(id: string, fields: Partial<Omit<T, 'analysis'>> & { bpm?: number | null; camelot?: string | null } = {}): T {
  const { bpm = null, camelot = null, ...rest } = fields
  return {
    id,
    title: id,
    artistName: '',
    durationSeconds: 0,
    status: 'demo',
    addedAt: new Date(2025, 0, 1, 0, 0, n++).toISOString(),
    tagIds: [],
    isExplicit: false,
    analysis: { bpm, camelot },
    ...rest,
  }
}
const ids = (list: readonly { id: string }[]) => list.map((t) => t.id)

describe('sortTracks', () => {
  const tempo = [track('a', { bpm: 120 }), track('b'), track('c', { bpm: 90 }), track('d', { bpm: 120 }), track('e')]

  it('bpm: missing first ascending and last descending; equal tempos keep the library order both ways', () => {
    expect(ids(sortTracks(tempo, 'bpm', 'asc'))).toEqual(['b', 'e', 'c', 'a', 'd'])
    expect(ids(sortTracks(tempo, 'bpm', 'desc'))).toEqual(['a', 'd', 'c', 'b', 'e'])
  })

  it('does not change the list it is given', () => {
    const before = ids(tempo)
    sortTracks(tempo, 'bpm', 'desc')
    expect(ids(tempo)).toEqual(before)
  })

  it('key: by wheel number, then letter, and no code after 12B', () => {
    const keys = [track('none'), track('10A', { camelot: '10A' }), track('2A', { camelot: '2A' }), track('12B', { camelot: '12B' }), track('2B', { camelot: '2B' })]
    expect(ids(sortTracks(keys, 'key'))).toEqual(['2A', '2B', '10A', '12B', 'none'])
  })

  it('title: locale-aware and numeric-aware', () => {
    const titles = ['Track 10', 'track 2', 'Éclair', 'Zebra', 'apple', 'Track 1'].map((title) => track(title, { title }))
    expect(ids(sortTracks(titles, 'title'))).toEqual(['apple', 'Éclair', 'Track 1', 'track 2', 'Track 10', 'Zebra'])
  })

  it.each<[string, Partial<T>[], string[]]>([
    ['status in working order', [{ status: 'released' }, { status: 'idea' }, { status: 'mix' }], ['t1', 't2', 't0']],
    ['duration', [{ durationSeconds: 30 }, { durationSeconds: 5.5 }, { durationSeconds: 200 }], ['t1', 't0', 't2']],
    ['artist', [{ artistName: 'b' }, { artistName: 'A' }, { artistName: 'c' }], ['t1', 't0', 't2']],
    ['addedAt', [{ addedAt: '2025-03-02T00:00:00Z' }, { addedAt: '2025-03-01T00:00:00Z' }, { addedAt: '2025-03-03T00:00:00Z' }], ['t1', 't0', 't2']],
  ])('%s ascending', (field, fields, expected) => {
    const list = fields.map((f, i) => track(`t${i}`, f))
    const name = field.split(' ')[0] as never
    expect(ids(sortTracks(list, name))).toEqual(expected)
    expect(ids(sortTracks(list, name, 'desc'))).toEqual([...expected].reverse())
  })
})

describe('header cycles', () => {
  it('library: the active column reverses; a new one starts desc for # and BPM, asc for the rest', () => {
    const start: TrackSort = { field: 'addedAt', dir: 'desc' }
    expect(nextLibrarySort(start, 'addedAt')).toEqual({ field: 'addedAt', dir: 'asc' })
    expect(nextLibrarySort(start, 'bpm')).toEqual({ field: 'bpm', dir: 'desc' })
    expect(nextLibrarySort(start, 'title')).toEqual({ field: 'title', dir: 'asc' })
    expect(nextLibrarySort({ field: 'title', dir: 'asc' }, 'title')).toEqual({ field: 'title', dir: 'desc' })
  })

  it('vaelo page: bpm twice returns to manual order; title runs asc, desc, manual', () => {
    const bpm1 = nextVaeloSort(null, 'bpm')
    expect(bpm1).toEqual({ field: 'bpm', dir: 'desc' })
    expect(nextVaeloSort(bpm1, 'bpm')).toBeNull()
    const t1 = nextVaeloSort(null, 'title')
    const t2 = nextVaeloSort(t1, 'title')
    expect([t1, t2, nextVaeloSort(t2, 'title')]).toEqual([{ field: 'title', dir: 'asc' }, { field: 'title', dir: 'desc' }, null])
    expect(nextVaeloSort(t2, 'duration')).toEqual({ field: 'duration', dir: 'asc' })
  })
})

describe('the shown list', () => {
  const library = Array.from({ length: 40 }, (_, i) =>
    track(`t${i}`, { title: `Song ${(i * 7) % 13}`, artistName: i % 4 ? `Artist ${i % 3}` : '', bpm: i % 5 === 0 ? null : 80 + ((i * 11) % 60), camelot: i % 3 ? `${(i % 12) + 1}A` : null }),
  )

  it('equals sorting the filtered list, and sorts only when the library or the sort changes', () => {
    const shown = createShownList<T>()
    const sort: TrackSort = { field: 'bpm', dir: 'desc' }
    for (const filter of [{}, { query: 'song 1' }, { bpmMin: 100 }, { camelot: ['2A', '3A'] }] as LibraryFilter[]) {
      const expected = sortTracks(library.filter((t) => matchesFilter(t, filter)), 'bpm', 'desc')
      expect(ids(shown(library, filter, sort))).toEqual(ids(expected))
    }
    const first = shown(library, {}, sort)
    expect(shown(library, {}, { ...sort })).toBe(first)
    expect(shown([...library], {}, sort)).not.toBe(first)
  })

  it('gives the full answer for every keystroke, typed forwards, backwards and with other rules', () => {
    const shown = createShownList<T>()
    const sort: TrackSort = { field: 'title', dir: 'asc' }
    const steps: LibraryFilter[] = ['s', 'so', 'son', 'song 1', 'song 12', 'song 1', 'ong', '', 'SONG 2', 't', 'st 2', 'artist 2', 'g 1'].map((query) => ({ query }))
    steps.push({ query: 'song', bpmMin: 100 }, { query: 'song 1', bpmMin: 100 }, { query: 'song 1' }, { query: '  song 1 ', camelot: ['2A'] })
    for (const filter of steps) {
      const expected = sortTracks(library.filter((t) => matchesFilter(t, filter)), 'title', 'asc')
      expect(ids(shown(library, filter, sort)), JSON.stringify(filter)).toEqual(ids(expected))
    }
  })

  it('never matches a query across the title and the artist name', () => {
    const shown = createShownList<T>()
    const one = [track('a', { title: 'Night', artistName: 'Drive' })]
    expect(ids(shown(one, { query: 'night\u0000drive' }, null))).toEqual([])
    expect(ids(shown(one, { query: 'drive' }, null))).toEqual(['a'])
  })

  it('finds every track after a title that grows when lower-cased', () => {
    const shown = createShownList<T>()
    const list = [track('a', { title: 'İstanbul' }), track('b', { title: 'Night İİ', artistName: 'İlk' }), track('c', { title: 'Night', artistName: 'ΟΔΟΣ' }), track('d', { title: 'Nights' })]
    for (const query of ['night', 'nights', 'i̇lk', 'οδος', 'l', 'ul']) {
      const expected = list.filter((t) => matchesFilter(t, { query }))
      expect(ids(shown(list, { query }, null)), query).toEqual(ids(expected))
    }
  })

  it('without a sort it is the library order', () => {
    const shown = createShownList<T>()
    expect(ids(shown(library, { bpmMin: 130 }, null))).toEqual(ids(library.filter((t) => (t.analysis?.bpm ?? -1) >= 130)))
  })
})

describe('selection', () => {
  const rows = ['r1', 'r2', 'r3', 'r4', 'r5', 'r6', 'r7', 'r8']
  const pick = (s: Selection, id: string, shift = false) => clickSelect(s, id, shift, rows)
  const sorted = (s: Selection) => [...s.ids].sort()

  it('Shift from row 3 to row 7 selects 3 to 7; Shift on row 5 afterwards changes nothing', () => {
    let s = pick(EMPTY_SELECTION, 'r3')
    s = pick(s, 'r7', true)
    expect(sorted(s)).toEqual(['r3', 'r4', 'r5', 'r6', 'r7'])
    s = pick(s, 'r5', true)
    expect(sorted(s)).toEqual(['r3', 'r4', 'r5', 'r6', 'r7'])
    expect(s.anchor).toBe('r5')
  })

  it('Shift upwards adds the range and removes nothing; without an anchor it toggles', () => {
    let s = pick(pick(EMPTY_SELECTION, 'r1'), 'r6')
    s = pick(s, 'r4', true)
    expect(sorted(s)).toEqual(['r1', 'r4', 'r5', 'r6'])
    expect(sorted(pick(EMPTY_SELECTION, 'r2', true))).toEqual(['r2'])
    expect(sorted(pick(pick(EMPTY_SELECTION, 'r2'), 'r2'))).toEqual([])
  })

  it('an anchor hidden by the filter makes Shift a plain toggle', () => {
    const s = clickSelect({ ids: new Set(['gone']), anchor: 'gone' }, 'r2', true, rows)
    expect(sorted(s)).toEqual(['gone', 'r2'])
  })

  it('drops tracks deleted elsewhere and keeps the object when nothing went', () => {
    const s = selectAll(rows)
    expect(pruneSelection(s, new Set(rows))).toBe(s)
    const pruned = pruneSelection(s, new Set(['r1', 'r2']))
    expect(sorted(pruned)).toEqual(['r1', 'r2'])
    expect(pruned.anchor).toBeNull()
  })
})
