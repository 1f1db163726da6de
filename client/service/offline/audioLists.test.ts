import { describe, expect, it } from 'vitest'
import { parseIdList, parseSourceMap, sourcePath, touch, trimPlan } from './audioLists'

describe('stored id lists', () => {
  it.each([
    [null, []],
    ['', []],
    ['not json', []],
    ['{"a":1}', []],
    ['"t1"', []],
    ['["t1", 2, null, "", "t2", "t1"]', ['t1', 't2']],
  ])('%j reads as %j', (text, ids) => {
    expect(parseIdList(text)).toEqual(ids)
  })

  it('reads a source map, dropping members that are not texts', () => {
    expect([...parseSourceMap('{"t1":"/api/media/a.wav","t2":3}')]).toEqual([['t1', '/api/media/a.wav']])
    expect(parseSourceMap('[1]').size).toBe(0)
    expect(parseSourceMap('{').size).toBe(0)
  })
})

describe('recency and trimming', () => {
  it.each([
    [[], 'a', ['a']],
    [['a', 'b', 'c'], 'a', ['b', 'c', 'a']],
    [['a', 'b'], 'b', ['a', 'b']],
  ])('touching %j with %s gives %j', (index, id, next) => {
    expect(touch(index, id)).toEqual(next)
  })

  it.each([
    ['under the limit', ['a', 'b'], [], 2, [], ['a', 'b']],
    ['one over: the least recent goes', ['a', 'b', 'c'], [], 2, ['a'], ['b', 'c']],
    ['pinned entries neither count nor go', ['p', 'a', 'q', 'b', 'c'], ['p', 'q'], 2, ['a'], ['p', 'q', 'b', 'c']],
    ['all pinned', ['p', 'q', 'r'], ['p', 'q', 'r'], 0, [], ['p', 'q', 'r']],
  ])('%s', (_name, index, pinned, limit, evict, rest) => {
    expect(trimPlan(index, new Set(pinned), limit)).toEqual({ evict, index: rest })
  })
})

describe('source paths', () => {
  it('keep the file and drop the signature', () => {
    expect(sourcePath('http://localhost:8787/api/media/u/t/a.wav?exp=1&sig=x')).toBe('/api/media/u/t/a.wav')
    expect(sourcePath('/api/media/b.wav?sig=y')).toBe('/api/media/b.wav')
    expect(sourcePath(null)).toBeNull()
  })
})
