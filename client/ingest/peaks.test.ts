import { describe, expect, it } from 'vitest'
import { peaksOf } from './peaks'

describe('peaksOf', () => {
  it('takes the loudest sample of each bucket, scaled to the loudest bucket', () => {
    // 8 samples into 4 buckets of 2
    const peaks = peaksOf(Float32Array.from([0.1, -0.2, 0.4, 0, -0.8, 0.3, 0.05, 0]), 4)
    expect(peaks).toEqual([0.25, 0.5, 1, 0.063])
  })

  it('ignores samples past count × bucket size', () => {
    // 9 samples, 4 buckets: bucket size 2, the last sample is left out
    expect(peaksOf(Float32Array.from([0.5, 0, 0.5, 0, 0.5, 0, 0.5, 0, 1]), 4)).toEqual([1, 1, 1, 1])
  })

  it('gives buckets past the end of a very short signal 0', () => {
    const peaks = peaksOf(Float32Array.from([0.5, -1, 0.25]), 200)
    expect(peaks).toHaveLength(200)
    expect(peaks.slice(0, 4)).toEqual([0.5, 1, 0.25, 0])
    expect(peaks.slice(3).every((p) => p === 0)).toBe(true)
  })

  it('keeps silence at 0 and an empty signal at 200 zeros', () => {
    expect(peaksOf(new Float32Array(1000))).toEqual(new Array(200).fill(0))
    expect(peaksOf(new Float32Array(0))).toEqual(new Array(200).fill(0))
  })

  it('rounds half up to three decimals', () => {
    expect(peaksOf(Float32Array.from([1, 0.0005, 0.00049]), 3)).toEqual([1, 0.001, 0])
  })
})
