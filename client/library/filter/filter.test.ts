import { describe, expect, it } from 'vitest'
import filterVectors from '../../../tests/vectors/library-filter.json'
import camelotVectors from '../../../tests/vectors/camelot.json'
import {
  activeFilterCount,
  isFilterActive,
  matchesFilter,
  parseBpmField,
  smartRulesOf,
  type FilterTrack,
  type LibraryFilter,
} from './filter'
import { camelotFor, camelotSortKey, chooseKey, harmonicNeighbours, keyLabel, musicalName } from './camelot'

describe('the shared filter vectors', () => {
  const tracks = filterVectors.tracks as unknown as (FilterTrack & { id: string })[]
  it.each(filterVectors.cases.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    const got = tracks.filter((t) => matchesFilter(t, c.filter as LibraryFilter)).map((t) => t.id)
    expect(got).toEqual(c.expect)
  })

  it('every vector track carries the code its key and scale give', () => {
    for (const t of filterVectors.tracks) expect(camelotFor(t.analysis.key, t.analysis.scale)).toBe(t.analysis.camelot)
  })

  it.each(camelotVectors.cases.map((c) => [c.key, c.scale, c.camelot] as const))('camelotFor(%s, %s) → %s', (key, scale, code) => {
    expect(camelotFor(key, scale)).toBe(code)
  })
})

describe('filter state', () => {
  it.each<[string, LibraryFilter, boolean, number]>([
    ['empty', {}, false, 0],
    ['blank query', { query: ' \t ' }, false, 0],
    ['query', { query: 'x' }, true, 1],
    ['explicit false', { explicit: false }, false, 0],
    ['bpmMin 0 counts as set', { bpmMin: 0 }, true, 1],
    ['both bounds count once', { bpmMin: 90, bpmMax: 120 }, true, 1],
    ['a NaN bound is no bound', { bpmMin: Number.NaN, bpmMax: Number.POSITIVE_INFINITY }, false, 0],
    ['tags count one each', { tagIds: ['a', 'b'], tagMode: 'or' }, true, 2],
    ['keys count once', { camelot: ['8A', '9A', '7A'] }, true, 1],
    ['everything', { query: 'a', tagIds: ['t'], statuses: ['demo', 'mix'], explicit: true, bpmMax: 3, camelot: ['1A'], clearances: ['unset'] }, true, 8],
  ])('%s', (_name, filter, active, count) => {
    expect(isFilterActive(filter)).toBe(active)
    expect(activeFilterCount(filter)).toBe(count)
  })

  it('a bound that is not a number does not filter', () => {
    const noTempo = { title: 'a', artistName: '', tagIds: [], status: 'demo', isExplicit: false, analysis: { bpm: null, camelot: null } }
    expect(matchesFilter(noTempo as FilterTrack, { bpmMin: Number.NaN })).toBe(true)
  })

  it.each([
    ['', null],
    ['   ', null],
    ['0', 0],
    ['12.5', 12.5],
    ['abc', null],
    ['1e400', null],
  ])('BPM field %j → %s', (text, bound) => {
    expect(parseBpmField(text)).toBe(bound)
  })

  it('smart rules keep only what filters and never a non-finite bound', () => {
    const rules = smartRulesOf({ query: ' Café ', tagIds: [], tagMode: 'or', bpmMin: Number.NaN, bpmMax: 0, explicit: false, camelot: ['8A'] })
    expect(rules).toEqual({ query: ' Café ', bpmMax: 0, camelot: ['8A'] })
    expect(JSON.parse(JSON.stringify(rules))).toEqual(rules)
    expect(smartRulesOf({ tagIds: ['a'], tagMode: 'or', bpmMin: 0 })).toEqual({ tagIds: ['a'], tagMode: 'or', bpmMin: 0 })
  })
})

describe('Camelot', () => {
  it.each([
    ['8A', ['8A', '9A', '7A', '8B']],
    ['12B', ['12B', '1B', '11B', '12A']],
    ['1A', ['1A', '2A', '12A', '1B']],
    ['13A', ['13A']],
    ['x', ['x']],
  ])('neighbours of %s', (code, expected) => {
    expect(harmonicNeighbours(code)).toEqual(expected)
  })

  it.each([
    ['8A', '08A'],
    ['12B', '12B'],
    ['', 'zz'],
    [null, 'zz'],
    ['8C', 'zz'],
    ['123A', 'zz'],
  ])('sort key of %j is %s', (code, key) => {
    expect(camelotSortKey(code)).toBe(key)
  })

  it.each([
    ['1A', 'Ab min'],
    ['11A', 'F# min'],
    ['12B', 'E maj'],
    ['Q', 'Q'],
    ['toString', 'toString'],
  ])('musical name of %s is %s', (code, name) => {
    expect(musicalName(code)).toBe(name)
  })

  it('a key of an inherited property name is no key', () => {
    expect(camelotFor('constructor', 'major')).toBeNull()
  })

  it.each([
    [{ key: 'A', scale: 'minor', camelot: '8A' }, ['A minor · 8A', '8A', 'A minor']],
    [{ key: 'A', scale: null, camelot: '8A' }, ['A · 8A', '8A', 'A']],
    [{ key: null, scale: null, camelot: '8A' }, ['8A', '8A', '8A']],
    [{ key: 'A', scale: 'minor', camelot: null }, ['-', '-', '-']],
  ] as const)('keyLabel of %j', (analysis, [both, camelot, musical]) => {
    expect(keyLabel(analysis as never, 'both')).toBe(both)
    expect(keyLabel(analysis as never, 'camelot')).toBe(camelot)
    expect(keyLabel(analysis as never, 'musical')).toBe(musical)
  })

  it('the key picker: harmonic selects the neighbours and keeps them on a second choice; plain toggles one code', () => {
    const first = chooseKey([], '1B', true)
    expect(first).toEqual(['1B', '2B', '12B', '1A'])
    expect(chooseKey(first, '1B', true)).toEqual(first)
    const once = chooseKey(undefined, '5A', false)
    expect(once).toEqual(['5A'])
    expect(chooseKey(once, '5A', false)).toEqual([])
    expect(chooseKey(first, '5A', false)).toEqual(['5A'])
  })
})
