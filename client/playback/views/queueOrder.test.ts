import { describe, expect, it } from 'vitest'
import { moveItem, sourceIndex } from './queueOrder'
import { rowWindow } from './useFixedWindow'

describe('queue panel drag order', () => {
  it.each([
    [1, 4],
    [4, 1],
    [0, 5],
    [5, 0],
    [3, 3],
  ])('shows rows as the list would look with %i moved to %i', (from, to) => {
    const items = ['a', 'b', 'c', 'd', 'e', 'f']
    const shown = items.map((_, i) => items[sourceIndex(i, { from, to })])
    expect(shown).toEqual(moveItem(items, from, to))
    expect(new Set(shown).size).toBe(items.length)
  })

  it('leaves the list alone for moves outside it', () => {
    expect(moveItem(['a', 'b'], 0, 5)).toEqual(['a', 'b'])
  })
})

describe('rows in view', () => {
  it.each([
    ['top of a long list', 0, 560, 50_000, { start: 0, end: 17 }],
    ['scrolled into the middle', 56 * 1000 + 20, 560, 50_000, { start: 994, end: 1017 }],
    ['at the end', 56 * 49_990, 560, 50_000, { start: 49_984, end: 50_000 }],
    ['shorter than the viewport', 0, 560, 3, { start: 0, end: 3 }],
    ['empty', 0, 560, 0, { start: 0, end: 0 }],
    ['scrolled past the end after a clear', 56 * 900, 560, 10, { start: 3, end: 10 }],
  ])('%s', (_name, scrollTop, viewport, count, expected) => {
    expect(rowWindow(scrollTop, viewport, 56, count, 6)).toEqual(expected)
  })
})
