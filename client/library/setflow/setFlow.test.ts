import { describe, expect, it } from 'vitest'
import { energyColumn, isHarmonicStep, mixSuggestions, setKeyLabel, tempoRange, transitions, type SetTrack } from './setFlow'

const t = (id: string, camelot: string | null, bpm: number | null, extra: Partial<NonNullable<SetTrack['analysis']>> = {}): SetTrack => ({
  id,
  title: id,
  artistName: '',
  analysis: { camelot, bpm, key: null, scale: null, energy: null, ...extra },
})
const ids = (list: SetTrack[]) => list.map((x) => x.id)

describe('set flow', () => {
  it('8A 128 → 9A 128 → 3B 100 is 1/2 harmonic, the second mark a clash', () => {
    const set = [t('a', '8A', 128), t('b', '9A', 128), t('c', '3B', 100)]
    expect(transitions(set)).toEqual([true, false])
    expect(tempoRange(set)).toBe('100–128 BPM')
  })

  it.each([
    ['8A', '8A', true],
    ['12A', '1A', true],
    ['1A', '12A', true],
    ['8A', '8B', true],
    ['8A', '9B', false],
    [null, '8A', false],
    ['8A', '', false],
  ])('%s → %s harmonic: %s', (a, b, expected) => {
    expect(isHarmonicStep(a, b)).toBe(expected)
  })

  it('a pair with a missing code is a clash; tempo range reads one value when all agree, none without tempos', () => {
    expect(transitions([t('a', null, 120), t('b', '8A', 120)])).toEqual([false])
    expect(tempoRange([t('a', null, 120), t('b', null, 120)])).toBe('120 BPM')
    expect(tempoRange([t('a', null, null)])).toBeNull()
  })

  it.each([
    [t('x', '8A', null, { key: 'A', scale: 'minor' }), '8A'],
    [t('x', null, null, { key: 'A', scale: 'minor' }), 'Am'],
    [t('x', null, null, { key: 'F#', scale: 'major' }), 'F#'],
    [t('x', null, null), '—'],
  ])('setKeyLabel %#', (track, label) => {
    expect(setKeyLabel(track)).toBe(label)
  })

  it('energy columns never vanish and fade with low energy', () => {
    expect(energyColumn(t('x', null, null))).toEqual({ height: 6, opacity: 0.35 })
    const half = energyColumn(t('x', null, null, { energy: 0.5 }))
    expect(half.height).toBe(50)
    expect(half.opacity).toBeCloseTo(0.65)
  })
})

describe('mixSuggestions', () => {
  it('at 128 BPM the reach is 7.68: 8B at 135 is in, 7A at 136 and 10A at 128 are out', () => {
    const library = [t('far', '7A', 136), t('wrong-key', '10A', 128), t('in', '8B', 135)]
    expect(ids(mixSuggestions([t('last', '8A', 128)], library))).toEqual(['in'])
  })

  it('at 90 BPM the reach is 6, inclusive at both ends', () => {
    const library = [t('83', '8A', 83), t('84', '8A', 84), t('96', '9A', 96), t('97', '8A', 97)]
    expect(ids(mixSuggestions([t('last', '8A', 90)], library))).toEqual(['84', '96'])
  })

  it('orders by tempo distance only, ties in library order, at most six, never a track of the set', () => {
    const library = [
      t('set-track', '8A', 128),
      ...['a', 'b', 'c', 'd', 'e', 'f', 'g'].map((id, i) => t(id, i % 2 ? '9A' : '8B', 128 + (i < 3 ? 2 : 1))),
    ]
    const set = [t('set-track', '8A', 128), t('last', '8A', 128)]
    expect(ids(mixSuggestions(set, library))).toEqual(['d', 'e', 'f', 'g', 'a', 'b'])
  })

  it('no suggestions when the last track lacks a code or a tempo, even if others have them', () => {
    const library = [t('x', '8A', 128)]
    expect(mixSuggestions([t('a', '8A', 128), t('b', null, 128)], library)).toEqual([])
    expect(mixSuggestions([t('a', '8A', 128), t('b', '8A', null)], library)).toEqual([])
    expect(mixSuggestions([], library)).toEqual([])
  })

  it('uses the stored code, not one derived from the key', () => {
    const library = [t('stored', '9A', 128, { key: 'C', scale: 'major' })]
    expect(ids(mixSuggestions([t('last', '8A', 128, { key: 'C', scale: 'major' })], library))).toEqual(['stored'])
  })
})
