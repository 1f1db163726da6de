import { describe, expect, it } from 'vitest'
import { DownloadRunner, downloadPlan, planSteps } from './autoDownload'

const tracks = [
  { id: 'a', audioUrl: 'http://s/api/media/a1.wav?sig=1' },
  { id: 'b', audioUrl: null },
  { id: 'c', audioUrl: 'http://s/api/media/c1.wav?sig=1' },
  { id: 'd', audioUrl: 'http://s/api/media/d2.wav?sig=1' },
]

describe('automatic download plan', () => {
  it.each([
    ['setting off: only swapped files of pinned tracks', false, ['d:refresh']],
    ['setting on: every track not pinned, in library order', true, ['a:download', 'c:download', 'd:refresh']],
  ])('%s', (_n, autoDownload, jobs) => {
    const plan = downloadPlan({
      tracks,
      autoDownload,
      isPinned: (id) => id === 'd',
      isOutdated: (id) => id === 'd',
    })
    expect(plan.map((j) => `${j.id}:${j.kind}`)).toEqual(jobs)
  })

  it('worked out in slices: a pause after every slice, the same jobs, pinned state read on arrival', () => {
    const library = Array.from({ length: 7 }, (_, i) => ({ id: `t${i}`, audioUrl: `http://s/api/media/t${i}.wav` }))
    const pinned = new Set<string>()
    const steps = planSteps({ tracks: library, autoDownload: true, isPinned: (id) => pinned.has(id), isOutdated: () => false }, 3)
    const seen: (string | null)[] = []
    for (const step of steps) {
      seen.push(step && step.id)
      if (step) pinned.add('t5') // stored by another path while the run goes on
    }
    expect(seen).toEqual(['t0', 't1', null, 't2', 't3', 't4', null, 't6'])
  })

  it('tolerates a library that is not a list', () => {
    expect(downloadPlan({ tracks: undefined, autoDownload: true, isPinned: () => false, isOutdated: () => false })).toEqual([])
  })
})

describe('download runner', () => {
  function runner(online = () => true) {
    const done: string[] = []
    let release: (() => void) | null = null
    const target = {
      download: (id: string) =>
        new Promise<void>((ok, fail) => {
          done.push(id)
          if (id === 'bad') fail(new Error('Download failed (503).'))
          else release = ok
        }),
      refresh: async () => true,
    }
    const r = new DownloadRunner(target, online)
    return { r, done, next: () => release?.() }
  }
  const jobs = (...ids: string[]) => ids.map((id) => ({ id, url: `u/${id}`, kind: 'download' as const }))

  it('downloads one after another and skips a failure', async () => {
    const { r, done, next } = runner()
    const run = r.start(jobs('a', 'bad', 'c'))
    await Promise.resolve()
    expect(done).toEqual(['a'])
    next()
    await new Promise((ok) => setTimeout(ok))
    next()
    expect(await run).toBe(2)
    expect(done).toEqual(['a', 'bad', 'c'])
  })

  it.each([
    ['a newer run starts', (r: DownloadRunner) => void r.start([])],
    ['the setting is turned off', (r: DownloadRunner) => r.stop()],
  ])('stops before the next track when %s', async (_n, interrupt) => {
    const { r, done, next } = runner()
    const run = r.start(jobs('a', 'b'))
    await Promise.resolve()
    interrupt(r)
    next()
    expect(await run).toBe(1)
    expect(done).toEqual(['a'])
  })

  it('lets the page breathe at a pause, and a stop during it ends the run', async () => {
    const { r, done, next } = runner()
    const run = r.start([null, ...jobs('a'), null, ...jobs('b')])
    await Promise.resolve()
    expect(done).toEqual([])
    await new Promise((ok) => setTimeout(ok))
    expect(done).toEqual(['a'])
    next()
    await Promise.resolve()
    r.stop()
    expect(await run).toBe(1)
    expect(done).toEqual(['a'])
  })

  it('stops when the connection goes', async () => {
    let online = true
    const { r, done, next } = runner(() => online)
    const run = r.start(jobs('a', 'b'))
    await Promise.resolve()
    online = false
    next()
    await run
    expect(done).toEqual(['a'])
  })
})
