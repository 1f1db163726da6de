import { afterEach, describe, expect, it, vi } from 'vitest'
import type { Alternate, SpatialBridge, Track } from '../../service'
import { createPlayerStore, type PlayerStore } from '../playerStore'
import { createPlaybackStatus, Engine, type AudioLike, type EngineDeps, type Timers } from './engine'

// A media element that behaves like the browser's in the ways the engine relies on:
// setting `src` drops to no data, seeks before metadata are not kept, events are told by
// the test (`fire`) or by `play()`.
class FakeAudio extends EventTarget implements AudioLike {
  private _src = ''
  currentTime = 0
  volume = 1
  paused = true
  ended = false
  seeking = false
  readyState = 0
  duration = NaN
  error: unknown = null
  playCalls = 0
  refuse: string | null = null
  get src() {
    return this._src
  }
  set src(value: string) {
    this._src = value
    this.readyState = 0
    this.currentTime = 0
    this.duration = NaN
    this.error = null
    this.paused = true
  }
  play() {
    this.playCalls++
    if (this.refuse) {
      const name = this.refuse
      return Promise.reject(Object.assign(new Error(name), { name }))
    }
    this.paused = false
    this.ended = false
    return Promise.resolve()
  }
  pause() {
    if (this.paused) return
    this.paused = true
    this.fire('pause')
  }
  load() {}
  removeAttribute(name: string) {
    if (name === 'src') this._src = ''
  }
  fire(name: string) {
    this.dispatchEvent(new Event(name))
  }
  /** The source loaded far enough to play. */
  ready(duration = 100) {
    this.readyState = 4
    this.duration = duration
    this.fire('loadedmetadata')
    this.fire('canplay')
    if (!this.paused) this.fire('playing')
  }
  finish() {
    this.currentTime = this.duration
    this.paused = true
    this.ended = true
    this.fire('pause')
    this.fire('ended')
  }
}

class FakeTimers implements Timers {
  time = 0
  private next = 1
  private intervals = new Map<number, { fn: () => void; ms: number; due: number }>()
  private timeouts = new Map<number, { fn: () => void; due: number }>()
  setInterval(fn: () => void, ms: number) {
    const id = this.next++
    this.intervals.set(id, { fn, ms, due: this.time + ms })
    return id
  }
  clearInterval(id: unknown) {
    this.intervals.delete(id as number)
  }
  setTimeout(fn: () => void, ms: number) {
    const id = this.next++
    this.timeouts.set(id, { fn, due: this.time + ms })
    return id
  }
  clearTimeout(id: unknown) {
    this.timeouts.delete(id as number)
  }
  now() {
    return this.time
  }
  get running() {
    return this.intervals.size
  }
  /** Moves the clock in 250 ms steps, firing what falls due and letting promises settle. */
  async advance(ms: number) {
    const end = this.time + ms
    while (this.time < end) {
      this.time = Math.min(end, this.time + 250)
      for (const [id, t] of [...this.intervals]) {
        if (this.intervals.has(id) && t.due <= this.time) {
          t.due += t.ms
          t.fn()
        }
      }
      for (const [id, t] of [...this.timeouts]) {
        if (t.due <= this.time) {
          this.timeouts.delete(id)
          t.fn()
        }
      }
      await settle()
    }
  }
}

const settle = () => new Promise<void>((r) => setTimeout(r, 0))

function track(id: string, extra: Partial<Track> = {}): Track {
  return {
    id,
    title: id.toUpperCase(),
    artistName: 'Artist',
    artwork: [],
    audioUrl: `http://svc/${id}.wav`,
    durationSeconds: 100,
    fileFormat: 'wav',
    fileSizeBytes: 1,
    status: 'demo',
    isExplicit: false,
    addedAt: '2026-01-01T00:00:00Z',
    tagIds: [],
    analysis: { bpm: null, key: null, scale: null, camelot: null, energy: null, status: 'done' },
    ...extra,
  }
}

const atmos = (url: string): Alternate => ({
  id: 'a1', kind: 'atmos', fileFormat: 'mp4', audioUrl: url, fileSizeBytes: 1, createdAt: '2026-01-01T00:00:00Z',
})

/** A host player driven by a script: positions and durations answered in turn, the last one repeating. */
function scriptedBridge(script: { positions?: number[]; durations?: number[] } = {}) {
  const calls: string[] = []
  const positions = [...(script.positions ?? [1])]
  const durations = [...(script.durations ?? [10])]
  const take = (list: number[]) => (list.length > 1 ? list.shift()! : list[0]!)
  const bridge: SpatialBridge = {
    capability: async () => ({ available: true, renderer: 'native' }),
    load: async (url, o) => void calls.push(`load ${url} at=${o.position} vol=${o.volume} autoplay=${o.autoplay}`),
    play: async () => void calls.push('play'),
    pause: async () => void calls.push('pause'),
    seek: async (s) => void calls.push(`seek ${s}`),
    setVolume: async (v) => void calls.push(`volume ${v}`),
    stop: async () => void calls.push('stop'),
    position: async () => take(positions),
    duration: async () => take(durations),
  }
  return { bridge, calls }
}

interface Rig {
  store: PlayerStore
  audio: FakeAudio
  timers: FakeTimers
  reports: string[]
  status: ReturnType<typeof createPlaybackStatus>
  engine: Engine
}

let rigs: Rig[] = []
afterEach(() => {
  for (const r of rigs) r.engine.dispose()
  rigs = []
})

function rig(extra: Partial<EngineDeps> = {}): Rig {
  const store = createPlayerStore()
  const audio = new FakeAudio()
  const timers = new FakeTimers()
  const reports: string[] = []
  const status = createPlaybackStatus()
  const engine = new Engine({ store, status, audio, bridge: null, timers, report: (id) => reports.push(id), ...extra })
  engine.start()
  const r = { store, audio, timers, reports, status, engine }
  rigs.push(r)
  return r
}

describe('in-page output', () => {
  it('plays through a list, reporting each track once it really starts, and stops on the last at 0', async () => {
    const { store, audio, reports } = rig()
    store.getState().playQueue([track('a'), track('b')])
    expect(audio.src).toBe('http://svc/a.wav')
    expect(reports).toEqual([])
    audio.ready()
    expect(reports).toEqual(['a'])
    expect(store.getState().loading).toBe(false)

    store.getState().toggle()
    store.getState().toggle()
    audio.fire('playing')
    expect(reports).toEqual(['a'])

    audio.finish()
    expect(store.getState().index).toBe(1)
    expect(audio.src).toBe('http://svc/b.wav')
    audio.ready()
    audio.currentTime = 80
    audio.fire('timeupdate')
    expect(store.getState().position).toBe(80)
    audio.finish()
    expect(store.getState()).toMatchObject({ index: 1, isPlaying: false, position: 0, pendingSeek: null })
    expect(audio.currentTime).toBe(0)
    expect(reports).toEqual(['a', 'b'])
  })

  it('credits a track opened from a share to that share and streams it without keeping a copy', async () => {
    const sent: string[] = []
    const stored: string[] = []
    const resolveAudioSrc = async (id: string, url: string) => (stored.push(id), url)
    const { store, audio } = rig({ report: (id, slug) => sent.push(slug ? `${id} via ${slug}` : id), resolveAudioSrc })
    store.getState().playQueue([{ ...track('a'), shareSlug: 'abc' }, track('b')])
    expect(audio.src).toBe('http://svc/a.wav')
    audio.ready()
    audio.finish()
    await vi.waitFor(() => expect(audio.src).toBe('http://svc/b.wav'))
    audio.ready()
    expect(sent).toEqual(['a via abc', 'b'])
    expect(stored).toEqual(['b'])
  })

  it('reports A, B and A again, but not a repeat of the same track', async () => {
    const { store, audio, reports } = rig()
    for (const id of ['a', 'b', 'a']) {
      store.getState().playQueue([track(id)])
      audio.ready()
    }
    store.getState().cycleRepeat()
    audio.finish()
    audio.fire('playing')
    expect(reports).toEqual(['a', 'b', 'a'])
  })

  it('restarts a one-item queue with repeat all, and the same track queued twice', async () => {
    const { store, audio } = rig()
    store.getState().playQueue([track('a'), track('a')])
    audio.ready()
    audio.currentTime = 50
    audio.fire('timeupdate')
    audio.finish()
    expect(store.getState().index).toBe(1)
    expect(audio.currentTime).toBe(0)
    expect(audio.paused).toBe(false)

    store.getState().playQueue([track('b')])
    audio.ready()
    store.getState().cycleRepeat()
    const uid = store.getState().current()!._uid
    audio.currentTime = 99
    audio.finish()
    expect(store.getState().current()!._uid).toBe(uid)
    expect(store.getState()).toMatchObject({ isPlaying: true, position: 0 })
    expect(audio.currentTime).toBe(0)
    expect(audio.paused).toBe(false)
  })

  it('lands a seek asked together with a track change on the new track', async () => {
    let answer!: (url: string | null) => void
    const { store, audio } = rig({ resolveAudioSrc: () => new Promise((r) => (answer = r)) })
    store.getState().playQueue([track('a')])
    answer(null)
    await settle()
    audio.ready()
    audio.currentTime = 20

    store.getState().playQueue([track('b')])
    store.getState().seek(30)
    expect(audio.currentTime).toBe(20)
    answer('blob:b')
    await settle()
    expect(audio.src).toBe('blob:b')
    audio.ready()
    expect(audio.currentTime).toBe(30)
    expect(store.getState().pendingSeek).toBe(null)
  })

  it('silences the old track while the next address is being fetched', async () => {
    const answers: Array<(url: string | null) => void> = []
    const { store, audio } = rig({ resolveAudioSrc: () => new Promise((r) => answers.push(r)) })
    store.getState().playQueue([track('a'), track('b')])
    answers[0]!(null)
    await settle()
    audio.ready()
    expect(audio.paused).toBe(false)
    store.getState().next()
    expect(audio.paused).toBe(true)
    expect(store.getState().isPlaying).toBe(true)
  })

  it('releases every address it drops, never the one playing', async () => {
    const released: string[] = []
    const answers: Array<(url: string | null) => void> = []
    const { store, audio, engine } = rig({
      resolveAudioSrc: () => new Promise((r) => answers.push(r)),
      releaseAudioSrc: (url) => released.push(url),
    })
    store.getState().playQueue([track('a'), track('b'), track('c')])
    answers[0]!('blob:a')
    await settle()
    store.getState().next()
    store.getState().next()
    answers[1]!('blob:b') // answer for a track already skipped
    await settle()
    expect(released).toEqual(['blob:b'])
    expect(audio.src).toBe('blob:a')
    answers[2]!('blob:c')
    await settle()
    expect(audio.src).toBe('blob:c')
    expect(released).toEqual(['blob:b', 'blob:a'])
    engine.dispose()
    expect(released).toEqual(['blob:b', 'blob:a', 'blob:c'])
  })

  it('starts a copy made ready before within the click, holding the views until it sounds', async () => {
    const taken: string[] = []
    const prepared: string[] = []
    const held: string[] = []
    const ready = new Set(['b'])
    const { store, audio, timers } = rig({
      takeAudioSrc: (id) => (taken.push(id), ready.delete(id) ? `blob:${id}` : null),
      resolveAudioSrc: async (id) => `blob:${id}-resolved`,
      prepareAudioSrc: (id) => void prepared.push(id),
      holdViews: () => held.push('hold'),
      releaseViews: () => held.push('release'),
    })

    store.getState().playQueue([track('a'), track('b'), track('c')])
    await settle()
    expect(audio.src).toBe('blob:a-resolved')
    audio.ready()
    expect(prepared).toEqual(['b'])

    held.length = 0
    store.getState().next()
    // Source and play asked before the store call returned; no loading flash meanwhile.
    expect([audio.src, audio.playCalls, store.getState().loading]).toEqual(['blob:b', 2, false])
    expect(held).toEqual(['release', 'hold'])
    audio.fire('waiting')
    await timers.advance(100)
    expect(store.getState().loading).toBe(false)
    audio.ready()
    expect(held).toEqual(['release', 'hold', 'release'])
    // After it sounds: the track before (played last, and the queue's neighbour) and the next.
    expect(prepared).toEqual(['b', 'a', 'a', 'c'])
    expect(taken).toEqual(['a', 'b'])

    // A start that keeps waiting on its data shows the loading state after a moment.
    store.getState().next()
    await settle()
    audio.fire('waiting')
    await timers.advance(250)
    expect(store.getState().loading).toBe(true)
  })

  it('falls back to the address when the resolver fails', async () => {
    const { store, audio } = rig({ resolveAudioSrc: () => Promise.reject(new Error('offline store broke')) })
    store.getState().playQueue([track('a')])
    await settle()
    expect(audio.src).toBe('http://svc/a.wav')
  })

  it('retries a stored copy the element cannot read from the service’s address once, then moves on', async () => {
    const released: string[] = []
    const { store, audio, status } = rig({ resolveAudioSrc: async (id) => `blob:${id}`, releaseAudioSrc: (u) => released.push(u) })
    store.getState().playQueue([track('a'), track('b')])
    await settle()
    expect(audio.src).toBe('blob:a')
    audio.error = { code: 4 }
    audio.fire('error')
    expect([audio.src, audio.playCalls, released, status.getState().notice]).toEqual(['http://svc/a.wav', 2, ['blob:a'], null])
    audio.error = { code: 4 }
    audio.fire('error')
    expect(status.getState().notice).toBe('Couldn’t play “A”')
    expect(store.getState().index).toBe(1)
  })

  it('reads a refused stored copy again under a new address first, which also plays offline', async () => {
    const released: string[] = []
    const { store, audio, status } = rig({
      resolveAudioSrc: async (id) => `blob:${id}`,
      freshAudioSrc: async (id) => `blob:${id}-again`,
      releaseAudioSrc: (u) => released.push(u),
    })
    store.getState().playQueue([track('a'), track('b')])
    await settle()
    audio.error = { code: 4 }
    audio.fire('error')
    await settle()
    expect([audio.src, released, status.getState().notice, store.getState().index]).toEqual(['blob:a-again', ['blob:a'], null, 0])
    // Refused again: the service's address once, then the track counts as failed.
    audio.error = { code: 4 }
    audio.fire('error')
    expect(audio.src).toBe('http://svc/a.wav')
    audio.error = { code: 4 }
    audio.fire('error')
    expect(store.getState().index).toBe(1)
  })

  it('says a source cannot play and moves on, stopping after one pass of failures', async () => {
    const { store, audio, status, reports } = rig()
    store.getState().cycleRepeat() // all
    store.getState().playQueue([track('a'), track('b')])
    audio.error = { code: 4 }
    audio.fire('error')
    expect(status.getState().notice).toBe('Couldn’t play “A”')
    expect(store.getState()).toMatchObject({ index: 1, isPlaying: true })
    audio.error = { code: 4 }
    audio.fire('error')
    expect(store.getState()).toMatchObject({ index: 1, isPlaying: false, loading: false })
    expect(status.getState().notice).toBe('Couldn’t play “B”')
    expect(reports).toEqual([])
  })

  it('undoes pauses it did not ask for, but not near the end or when the store paused', () => {
    const { store, audio } = rig()
    store.getState().playQueue([track('a')])
    audio.ready()
    audio.currentTime = 10
    audio.pause()
    expect(audio.paused).toBe(false)
    audio.currentTime = 99.8
    audio.pause()
    expect(audio.paused).toBe(true)
    audio.play()
    store.getState().pause()
    expect(audio.paused).toBe(true)
  })

  it('shows Play again when the start is refused', async () => {
    const { store, audio } = rig()
    audio.refuse = 'NotAllowedError'
    store.getState().playQueue([track('a')])
    await settle()
    expect(store.getState().isPlaying).toBe(false)
  })

  it('follows volume and mute', () => {
    const { store, audio } = rig()
    store.getState().setVolume(0.4)
    expect(audio.volume).toBe(0.4)
    store.getState().toggleMute()
    expect(audio.volume).toBe(0)
  })
})

describe('native spatial output', () => {
  const spatialTrack = (id: string) => track(id, { alternates: [atmos(`http://svc/${id}.mp4`)] })

  it('waits for a positive length, ends once, and stops before every load', async () => {
    const { bridge, calls } = scriptedBridge({ positions: [1, 2, 3, 4, 9.8, 9.9, 10], durations: [0, 0, 0, 10] })
    const { store, timers, reports, status, audio } = rig({ bridge })
    const next = vi.fn(store.getState().next)
    store.setState({ next })
    store.getState().toggleSpatial()
    store.getState().playQueue([spatialTrack('a'), track('b')])
    await settle()
    expect(calls).toEqual(['stop', 'load http://svc/a.mp4 at=0 vol=0.8 autoplay=true'])
    // With an unknown length counted as 0, every position would look like the end.
    await timers.advance(1000)
    expect(next).not.toHaveBeenCalled()
    expect(reports).toEqual(['a'])
    expect(status.getState().duration).toBe(10)
    await timers.advance(250)
    expect(next).toHaveBeenCalledTimes(1)
    expect(store.getState().index).toBe(1)
    expect(calls.at(-1)).toBe('stop')
    expect(timers.running).toBe(0)
    expect(audio.src).toBe('http://svc/b.wav')
  })

  it('repeats one track by seeking back, counting the end again only after leaving it', async () => {
    const { bridge, calls } = scriptedBridge({ positions: [9.9, 9.95, 0.2, 9.9], durations: [10] })
    const { store, timers } = rig({ bridge })
    store.getState().toggleSpatial()
    store.getState().cycleRepeat()
    store.getState().cycleRepeat()
    store.getState().playQueue([spatialTrack('a')])
    await settle()
    await timers.advance(1000)
    expect(calls.filter((c) => c === 'seek 0')).toHaveLength(2)
    expect(store.getState().index).toBe(0)
  })

  it('lands seeks asked before or during the load, and follows transport', async () => {
    let loaded!: () => void
    const { bridge, calls } = scriptedBridge()
    const load = bridge.load
    bridge.load = (url, o) => load(url, o).then(() => new Promise<void>((r) => (loaded = r)))
    const { store } = rig({ bridge })
    store.getState().toggleSpatial()
    store.getState().playQueue([spatialTrack('a')])
    store.getState().seek(42)
    await settle()
    store.getState().seek(50)
    loaded()
    await settle()
    expect(calls.slice(1)).toEqual(['load http://svc/a.mp4 at=42 vol=0.8 autoplay=true', 'seek 50'])
    store.getState().pause()
    store.getState().setVolume(0.5)
    store.getState().toggleSpatial()
    await settle()
    expect(calls.slice(3)).toEqual(['pause', 'volume 0.5', 'stop'])
  })

  it('plays spatial masters in the page without a host', () => {
    const { store, audio } = rig()
    store.getState().toggleSpatial()
    store.getState().playQueue([spatialTrack('a')])
    expect(audio.src).toBe('http://svc/a.mp4')
  })
})

describe('silent clock', () => {
  it('runs a track without audio for its stated length, then moves on', async () => {
    const { store, timers, reports } = rig()
    store.getState().playQueue([track('a', { audioUrl: null, durationSeconds: 1 }), track('b', { audioUrl: null, durationSeconds: 0 })])
    await timers.advance(500)
    expect(store.getState().position).toBeCloseTo(0.5)
    expect(reports).toEqual(['a'])
    await timers.advance(500)
    expect(store.getState().index).toBe(1)
    // No length: the clock never starts, so nothing ends or is reported every tick.
    store.getState().cycleRepeat()
    await timers.advance(2000)
    expect(timers.running).toBe(0)
    expect(reports).toEqual(['a'])
    expect(store.getState().index).toBe(1)
  })
})

describe('engine lifecycle', () => {
  it('stops the native player and empties the element when disposed', async () => {
    const { bridge, calls } = scriptedBridge()
    const r = rig({ bridge })
    r.store.getState().toggleSpatial()
    r.store.getState().playQueue([track('a', { alternates: [atmos('http://svc/a.mp4')] })])
    await settle()
    r.engine.dispose()
    expect(calls.at(-1)).toBe('stop')
  })

  it('stops outputs and forgets the last report when the player is reset', () => {
    const { store, audio, reports } = rig()
    store.getState().playQueue([track('a')])
    audio.ready()
    store.getState().reset()
    expect(audio.src).toBe('')
    store.getState().playQueue([track('a')])
    audio.ready()
    expect(reports).toEqual(['a', 'a'])
  })
})
