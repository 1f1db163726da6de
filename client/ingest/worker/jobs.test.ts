import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { AnalysisReply } from '../analysis/messages'
import type { EssentiaLike } from './engine'
import { createJobRunner, READY_CHECK_MS, READY_CHECKS } from './jobs'

const fakeEngine = (): EssentiaLike => ({
  arrayToVector: () => ({ delete: () => {} }),
  PercivalBpmEstimator: () => ({ bpm: 128.4 }),
  KeyExtractor: () => ({ key: 'Eb', scale: 'major' }),
})
const loud = () => new Float32Array(100).fill(0.1)

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('the worker job loop', () => {
  it('waits for the engine, creates it once, and answers jobs in order', async () => {
    let ready = false
    const created = vi.fn(fakeEngine)
    const replies: AnalysisReply[] = []
    const run = createJobRunner({ ready: () => ready, create: created }, (r) => replies.push(r))
    const first = run({ id: 1, channel: loud(), sampleRate: 44_100 })
    const second = run({ id: 2, channel: new Float32Array(10), sampleRate: 44_100 })
    await vi.advanceTimersByTimeAsync(READY_CHECK_MS * 10)
    expect(replies).toEqual([])
    ready = true
    await vi.advanceTimersByTimeAsync(READY_CHECK_MS)
    await Promise.all([first, second])
    expect(replies).toEqual([
      { id: 1, ok: true, result: { bpm: 128, key: 'Eb', scale: 'major', energy: 0.3 } },
      { id: 2, ok: false, error: 'the audio is silent' },
    ])
    expect(created).toHaveBeenCalledTimes(1)
  })

  it('fails a job when the engine never becomes ready, and lets the next job wait again', async () => {
    let ready = false
    const replies: AnalysisReply[] = []
    const run = createJobRunner({ ready: () => ready, create: fakeEngine }, (r) => replies.push(r))
    const first = run({ id: 1, channel: loud(), sampleRate: 44_100 })
    await vi.advanceTimersByTimeAsync(READY_CHECK_MS * READY_CHECKS + 50)
    await first
    expect(replies).toEqual([{ id: 1, ok: false, error: 'analysis engine did not start in time' }])
    ready = true
    await run({ id: 2, channel: loud(), sampleRate: 48_000 })
    expect(replies[1]).toMatchObject({ id: 2, ok: true })
  })

  it('answers a bare number thrown by the engine as text', async () => {
    const replies: AnalysisReply[] = []
    const engine = { ...fakeEngine(), PercivalBpmEstimator: () => { throw 81_920 } }
    const run = createJobRunner({ ready: () => true, create: () => engine }, (r) => replies.push(r))
    await run({ id: 7, channel: loud(), sampleRate: 44_100 })
    expect(replies).toEqual([{ id: 7, ok: false, error: 'analysis engine error (81920)' }])
  })
})
