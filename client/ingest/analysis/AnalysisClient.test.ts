import { describe, expect, it } from 'vitest'
import type { TrackUpdate } from '../../service'
import { AnalysisClient, type AnalysisDeps, type WorkerLike } from './AnalysisClient'
import type { AnalysisJob, AnalysisReply } from './messages'

/** A worker whose replies the test writes. */
class FakeWorker implements WorkerLike {
  jobs: AnalysisJob[] = []
  terminated = false
  onmessage: ((event: MessageEvent<AnalysisReply>) => void) | null = null
  onerror: ((event: Event) => void) | null = null
  postMessage(job: AnalysisJob, transfer: Transferable[]) {
    expect(transfer).toEqual([job.channel.buffer])
    this.jobs.push(job)
  }
  terminate() {
    this.terminated = true
  }
  reply(message: unknown) {
    this.onmessage?.({ data: message } as MessageEvent<AnalysisReply>)
  }
  crash() {
    this.onerror?.(new Event('error'))
  }
}

const RESULT = { bpm: 120, key: 'A', scale: 'minor', energy: 0.42 }
const tick = () => new Promise((r) => setTimeout(r, 0))

function setup(overrides: Partial<AnalysisDeps> = {}) {
  const workers: FakeWorker[] = []
  const saved: [string, TrackUpdate][] = []
  const refreshed: string[] = []
  const fetched: string[] = []
  const client = new AnalysisClient({
    supported: true,
    createWorker: () => {
      const w = new FakeWorker()
      workers.push(w)
      return w
    },
    fetchAudio: async (url) => {
      fetched.push(url)
      return new Blob([url])
    },
    prepareSignal: async () => ({ channel: new Float32Array(4), sampleRate: 44_100 }),
    saveTrack: async (id, patch) => {
      saved.push([id, patch])
    },
    refresh: (id) => refreshed.push(id),
    ...overrides,
  })
  /** Waits until the current worker has received its next job. */
  const nextJob = async () => {
    for (let i = 0; i < 50; i++) {
      const w = workers[workers.length - 1]
      const job = w?.jobs[w.jobs.length - 1]
      if (job && !answered.has(job)) {
        answered.add(job)
        return { worker: w, job }
      }
      await tick()
    }
    throw new Error('no job arrived')
  }
  const answered = new Set<AnalysisJob>()
  return { client, workers, saved, refreshed, fetched, nextJob }
}

describe('worker replies', () => {
  it.each<[string, (id: number) => unknown, TrackUpdate]>([
    ['a result', (id) => ({ id, ok: true, result: RESULT }), { ...RESULT, analysisStatus: 'done' } as TrackUpdate],
    ['a failure', (id) => ({ id, ok: false, error: 'the audio is silent' }), { analysisStatus: 'failed' }],
    ['ok without a result', (id) => ({ id, ok: true }), { analysisStatus: 'failed' }],
    ['no tempo', (id) => ({ id, ok: true, result: { ...RESULT, bpm: null } }), { ...RESULT, bpm: null, analysisStatus: 'done' } as TrackUpdate],
  ])('%s is saved', async (_, reply, patch) => {
    const { client, saved, refreshed, nextJob } = setup()
    client.scan({ id: 't1', audioUrl: 'https://svc/a.wav' })
    expect(client.isScanning('t1')).toBe(true)
    const { worker, job } = await nextJob()
    worker.reply({ id: 999, ok: true, result: RESULT }) // not ours: ignored
    worker.reply(reply(job.id))
    await client.idle()
    expect(saved).toEqual([['t1', patch]])
    expect(client.isScanning('t1')).toBe(false)
    expect(refreshed).toEqual(['t1'])
  })

  it('fails what was pending when the worker errs, and starts a fresh worker for the next job', async () => {
    const { client, workers, saved, nextJob } = setup()
    client.scan({ id: 't1', audioUrl: 'u1' })
    const first = await nextJob()
    first.worker.crash()
    await client.idle()
    expect(saved).toEqual([['t1', { analysisStatus: 'failed' }]])
    expect(first.worker.terminated).toBe(true)

    client.scan({ id: 't2', audioUrl: 'u2' })
    const second = await nextJob()
    expect(second.worker).not.toBe(first.worker)
    first.worker.reply({ id: second.job.id, ok: true, result: { ...RESULT, bpm: 1 } }) // the old worker is gone
    second.worker.reply({ id: second.job.id, ok: true, result: RESULT })
    await client.idle()
    expect(saved[1]).toEqual(['t2', { ...RESULT, analysisStatus: 'done' }])
    expect(workers).toHaveLength(2)
    expect(second.job.id).toBe(first.job.id + 1)
  })
})

describe('scan', () => {
  it('ignores a track without audio, one already scanning, and everything when unsupported', async () => {
    const { client, fetched, nextJob } = setup()
    client.scan({ id: 't0', audioUrl: null })
    client.scan({ id: 't1', audioUrl: 'u1' })
    client.scan({ id: 't1', audioUrl: 'u1' })
    const { worker, job } = await nextJob()
    worker.reply({ id: job.id, ok: true, result: RESULT })
    await client.idle()
    expect(fetched).toEqual(['u1'])

    const off = setup({ supported: false })
    off.client.scan({ id: 't1', audioUrl: 'u1' })
    expect(off.client.isScanning('t1')).toBe(false)
    await off.client.idle()
    expect(off.fetched).toEqual([])
  })

  it('runs scans one after another, each holding its audio alone', async () => {
    let holding = 0
    let most = 0
    const { client, nextJob } = setup({
      prepareSignal: async () => {
        holding++
        most = Math.max(most, holding)
        return { channel: new Float32Array(4), sampleRate: 44_100 }
      },
    })
    client.scan({ id: 'a', audioUrl: 'ua' })
    client.scan({ id: 'b', audioUrl: 'ub' })
    expect(client.isScanning('b')).toBe(true)
    for (let i = 0; i < 2; i++) {
      const { worker, job } = await nextJob()
      holding--
      worker.reply({ id: job.id, ok: true, result: RESULT })
    }
    await client.idle()
    expect(most).toBe(1)
  })

  it.each<[string, Partial<AnalysisDeps>]>([
    ['the audio cannot be fetched', { fetchAudio: async () => Promise.reject(new Error('could not fetch audio')) }],
    ['the audio cannot be decoded', { prepareSignal: async () => Promise.reject(new Error('cannot be decoded')) }],
  ])('saves "failed" when %s', async (_, deps) => {
    const { client, saved, workers } = setup(deps)
    client.scan({ id: 't1', audioUrl: 'u1' })
    await client.idle()
    expect(saved).toEqual([['t1', { analysisStatus: 'failed' }]])
    expect(workers).toHaveLength(0)
  })

  it('marks the track failed when saving the result fails, and ends quietly when that fails too', async () => {
    const calls: TrackUpdate[] = []
    const { client, nextJob } = setup({
      saveTrack: async (_, patch) => {
        calls.push(patch)
        throw new Error('offline')
      },
    })
    client.scan({ id: 't1', audioUrl: 'u1' })
    const { worker, job } = await nextJob()
    worker.reply({ id: job.id, ok: true, result: RESULT })
    await client.idle()
    expect(calls.map((c) => c.analysisStatus)).toEqual(['done', 'failed'])
    expect(client.isScanning('t1')).toBe(false)
  })
})
