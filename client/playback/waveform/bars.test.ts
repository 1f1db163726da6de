import { describe, expect, it } from 'vitest'
import vectors from '../../../tests/vectors/waveform.json'
import { barNoise, barValues, cachedBarValues, clickFraction, playedBars } from './bars'

describe('waveform vectors', () => {
  it.each(vectors.barNoise)('barNoise($seed, $n) = $value', ({ seed, n, value }) => {
    expect(barNoise(seed, n)).toBe(value)
  })

  it.each(vectors.barValues)('$name', (c) => {
    const values = barValues(c.seed, c.peaks as number[] | null, c.bars)
    expect(values).toHaveLength(c.bars)
    if ('values' in c && c.values) c.values.forEach((v, i) => expect(Math.abs(values[i]! - v)).toBeLessThan(1e-6))
    if ('at' in c && c.at) for (const [i, v] of Object.entries(c.at)) expect(values[Number(i)]).toBe(v)
  })

  it.each(vectors.playedBars)('playedBars($progress, $bars) = $played', ({ progress, bars, played }) => {
    expect(playedBars(progress ?? NaN, bars)).toBe(played)
  })

  it.each(vectors.clickFraction)('click at $x over [$left, +$width] = $fraction', ({ x, left, width, fraction }) => {
    expect(clickFraction(x, left, width)).toBe(fraction)
  })
})

describe('cached bar values', () => {
  it('answers the same values object until the seed, peaks or bar count change', () => {
    const peaks = [0.2, 0.4]
    const first = cachedBarValues('t', peaks, 80)
    expect(cachedBarValues('t', peaks, 80)).toBe(first)
    expect(cachedBarValues('t', peaks, 56)).not.toBe(first)
    expect(cachedBarValues('t', [0.2, 0.4], 80)).not.toBe(first)
    expect(cachedBarValues('trk_demo', null, 8)).toBe(cachedBarValues('trk_demo', [], 8))
  })
})
