import { describe, expect, it } from 'vitest'
import { readTrackDrag, readTrackIds, setTrackDrag, TRACKS_TYPE } from './dragData'
import { groupByFolder, orderVaelos, releaseReadinessBadges, vaelosWithTags } from './vaeloLists'
import { releaseInfoWith } from '../credits/releaseFields'

const v = (name: string, fields: { updatedAt?: string; n?: number; folder?: string | null; tagIds?: string[] } = {}) => ({
  name,
  trackIds: Array.from({ length: fields.n ?? 0 }, (_, i) => `t${i}`),
  updatedAt: fields.updatedAt ?? '2025-01-01T00:00:00Z',
  folder: fields.folder ?? null,
  tagIds: fields.tagIds ?? [],
})
const names = (list: { name: string }[]) => list.map((x) => x.name)

describe('vaelo lists', () => {
  const list = [
    v('beta 10', { updatedAt: '2025-02-01T00:00:00Z', n: 1 }),
    v('Alpha', { updatedAt: '2025-03-01T00:00:00Z', n: 3 }),
    v('beta 9', { updatedAt: '2025-01-01T00:00:00Z', n: 3 }),
  ]
  it.each([
    ['recent', ['Alpha', 'beta 10', 'beta 9']],
    ['name', ['Alpha', 'beta 9', 'beta 10']],
    ['size', ['Alpha', 'beta 9', 'beta 10']],
  ] as const)('order %s', (order, expected) => {
    expect(names(orderVaelos(list, order))).toEqual(expected)
  })

  it('tag chips keep vaelos carrying every chosen tag', () => {
    const tagged = [v('a', { tagIds: ['x', 'y'] }), v('b', { tagIds: ['x'] }), v('c')]
    expect(names(vaelosWithTags(tagged, ['x', 'y']))).toEqual(['a'])
    expect(names(vaelosWithTags(tagged, []))).toEqual(['a', 'b', 'c'])
  })

  it('the sidebar puts unfiled vaelos first in service order, then folders by name', () => {
    const { unfiled, folders } = groupByFolder([v('1', { folder: 'Zed' }), v('2'), v('3', { folder: 'alpha' }), v('4', { folder: '' }), v('5', { folder: 'Zed' })])
    expect(names(unfiled)).toEqual(['2', '4'])
    expect(folders.map((f) => [f.folder, names(f.vaelos)])).toEqual([['alpha', ['3']], ['Zed', ['1', '5']]])
  })

  it.each([
    ['empty, no art', {}, [], [['Art', 'none'], ['Meta', 'none'], ['Clearance', 'none']]],
    ['UPC alone on an empty vaelo is partial', { releaseInfo: { upc: '1' } }, [], [['Art', 'none'], ['Meta', 'partial'], ['Clearance', 'none']]],
    [
      'all ready',
      { artworkUrl: 'x', releaseInfo: { upc: '1' } },
      [{ releaseInfo: { isrc: 'a' }, clearance: { status: 'cleared' } }, { releaseInfo: { isrc: 'b' }, clearance: { status: 'one-stop' } }],
      [['Art', 'ok'], ['ISRC 2/2', 'ok'], ['Cleared 2/2', 'ok']],
    ],
    [
      'half ready',
      {},
      [{ releaseInfo: { isrc: 'a' }, clearance: { status: 'pending' } }, { clearance: { status: 'cleared' } }],
      [['Art', 'none'], ['ISRC 1/2', 'partial'], ['Cleared 1/2', 'partial']],
    ],
  ])('readiness: %s', (_name, vaelo, tracks, expected) => {
    expect(releaseReadinessBadges(vaelo as never, tracks as never).map((b) => [b.label, b.tone])).toEqual(expected)
  })
})

describe('release details of a vaelo', () => {
  it.each([
    ['a changed field is set trimmed', { label: 'A' }, 'isrc', ' X1 ', { label: 'A', isrc: 'X1' }],
    ['"A" to " A " sends nothing', { label: 'A' }, 'label', ' A ', null],
    ['emptied removes the key', { label: 'A', upc: '1' }, 'label', '  ', { upc: '1' }],
    ['blank over nothing sends nothing', null, 'label', '', null],
  ] as const)('%s', (_name, stored, key, typed, expected) => {
    expect(releaseInfoWith(stored, key, typed)).toEqual(expected)
  })
})

describe('track drag data', () => {
  it('writes JSON and plain text, and reads back only lists', () => {
    const data = new Map<string, string>()
    const transfer = { setData: (t: string, v: string) => void data.set(t, v), effectAllowed: 'none' as DataTransfer['effectAllowed'] }
    setTrackDrag(transfer, ['a', 'b'])
    expect(Object.fromEntries(data)).toEqual({ [TRACKS_TYPE]: '["a","b"]', 'text/plain': 'a,b' })
    expect(transfer.effectAllowed).toBe('copyMove')
    expect(readTrackDrag({ types: [TRACKS_TYPE], getData: (t) => data.get(t) ?? '' })).toEqual(['a', 'b'])
    expect(readTrackDrag({ types: ['text/plain'], getData: (t) => data.get(t) ?? '' })).toEqual([])
  })

  it.each([
    ['{"a":1}', []],
    ['not json', []],
    ['[1,"b",null]', ['1', 'b', 'null']],
    ['"a"', []],
  ])('%s → %j', (text, ids) => {
    expect(readTrackIds(text)).toEqual(ids)
  })
})
