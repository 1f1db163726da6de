import { describe, expect, it } from 'vitest'
import { mixToMono } from './signal'

describe('mixToMono', () => {
  it('keeps the first 180 s of the mean of left and right', () => {
    const rate = 44_100
    const frames = 10 * 60 * rate
    const left = new Float32Array(frames).fill(0.5)
    const right = new Float32Array(frames).fill(-0.25)
    left[frames - 1] = 9
    const mono = mixToMono([left, right], rate)
    expect(mono.length).toBe(7_938_000)
    expect(mono[0]).toBe(0.125)
    expect(mono[7_937_999]).toBe(0.125)
  }, 30_000)

  it('leaves out channels beyond the second', () => {
    const ch = (v: number) => new Float32Array(4).fill(v)
    expect([...mixToMono([ch(0.2), ch(0.4), ch(1), ch(1), ch(1)], 44_100)]).toEqual([...new Float32Array(4).fill(0.3)])
  })

  it('gives a mono file its own samples in fresh memory that can be handed over', () => {
    const only = Float32Array.from([0.1, 0.2, 0.3])
    const mono = mixToMono([only], 44_100)
    expect([...mono]).toEqual([...only])
    expect(mono.buffer).not.toBe(only.buffer)
  })

  it('cuts at whole samples of the decoded rate', () => {
    expect(mixToMono([new Float32Array(20)], 3, 2.5).length).toBe(7)
    expect(mixToMono([], 44_100).length).toBe(0)
  })
})
