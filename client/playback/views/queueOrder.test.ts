import { describe, expect, it } from 'vitest'
import { moveItem, sourceIndex } from './queueOrder'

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
