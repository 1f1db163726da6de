import { describe, expect, it } from 'vitest'
import { isPaletteShortcut, paletteKey, paletteResults, paletteShortcutLabel } from './palette'

const tracks = Array.from({ length: 14 }, (_, i) => ({
  id: `t${i}`,
  title: i < 6 ? `Night drive ${i}` : `Other ${i}`,
  artistName: i >= 6 && i < 12 ? 'NIGHTBLOOM' : 'Someone',
}))
const vaelos = Array.from({ length: 9 }, (_, i) => ({
  id: `v ${i}`,
  name: i < 7 ? `Night set ${i}` : 'Day',
  trackIds: Array.from({ length: i }, (_, j) => `t${j}`),
}))

describe('paletteResults', () => {
  it('gives 8 tracks then 5 vaelos, in list order', () => {
    const r = paletteResults('  NIGHT ', tracks, vaelos)
    expect(r.map((x) => x.id)).toEqual(['t0', 't1', 't2', 't3', 't4', 't5', 't6', 't7', 'v 0', 'v 1', 'v 2', 'v 3', 'v 4'])
    expect(r[8]).toMatchObject({ type: 'vaelo', subtitle: '0 tracks', route: '/vaelo/v%200' })
    expect(r[9].subtitle).toBe('1 track')
    expect(r[0]).toMatchObject({ type: 'track', title: 'Night drive 0', subtitle: 'Someone', route: '/track/t0' })
  })

  it('matches artist names, and tolerates missing fields and lists', () => {
    expect(paletteResults('bloom', tracks, null).map((x) => x.id)).toEqual(['t6', 't7', 't8', 't9', 't10', 't11'])
    expect(paletteResults('x', [{ id: 'a', title: null, artistName: undefined }], [{ id: 'b' }])).toEqual([])
  })

  it('shows nothing for a blank query', () => {
    expect(paletteResults('   ', tracks, vaelos)).toEqual([])
  })
})

describe('paletteKey', () => {
  it.each([
    ['ArrowDown', 0, 13, { type: 'select', index: 1 }],
    ['ArrowDown', 12, 13, { type: 'select', index: 12 }],
    ['ArrowUp', 0, 13, { type: 'select', index: 0 }],
    ['ArrowUp', 5, 13, { type: 'select', index: 4 }],
    ['ArrowDown', 0, 0, null],
    ['Enter', 3, 13, { type: 'open', index: 3 }],
    ['Enter', 0, 0, null],
    ['Escape', 0, 0, { type: 'close' }],
    [' ', 0, 13, null],
  ])('%s at %i of %i', (key, selected, count, action) => {
    expect(paletteKey(key, selected, count)).toEqual(action)
  })

  it.each([
    [{ key: 'k', metaKey: true, ctrlKey: false }, true],
    [{ key: 'K', metaKey: false, ctrlKey: true }, true],
    [{ key: 'k', metaKey: false, ctrlKey: false }, false],
    [{ key: 'j', metaKey: true, ctrlKey: false }, false],
  ])('shortcut %j → %s', (e, expected) => {
    expect(isPaletteShortcut(e)).toBe(expected)
  })
})

describe('paletteShortcutLabel', () => {
  it.each([
    ['MacIntel', '⌘K'],
    ['Linux x86_64', 'Ctrl K'],
    ['Win32', 'Ctrl K'],
    ['', 'Ctrl K'],
  ])('%s reads %s', (platform, label) => {
    expect(paletteShortcutLabel(platform)).toBe(label)
  })
})
