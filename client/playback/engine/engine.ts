// Turns the player's state into sound. Exactly one output is active at a time: the page's
// audio element, the host's native spatial player, or a silent clock for tracks without
// audio. The store stays the single source of truth; the engine only follows it and
// reports back the playhead, loading, applied seeks and the end of an item.
import type { SpatialBridge } from '../../service'
import { createStore, type ObservableStore } from '../../kit/store'
import { currentOf, type PlayerState, type PlayerStore, type QueueItem } from '../playerStore'
import { chooseOutput, type OutputChoice } from './outputs'

/** What the engine needs of an `<audio>` element (a fake one in tests). */
export interface AudioLike extends EventTarget {
  src: string
  currentTime: number
  volume: number
  readonly paused: boolean
  readonly ended: boolean
  readonly seeking: boolean
  readonly readyState: number
  readonly duration: number
  readonly error: unknown
  play(): Promise<void> | void
  pause(): void
  load(): void
  removeAttribute(name: string): void
}

export interface Timers {
  setInterval(fn: () => void, ms: number): unknown
  clearInterval(id: unknown): void
  setTimeout(fn: () => void, ms: number): unknown
  clearTimeout(id: unknown): void
  now(): number
}

export const browserTimers: Timers = {
  setInterval: (fn, ms) => globalThis.setInterval(fn, ms),
  clearInterval: (id) => globalThis.clearInterval(id as number),
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (id) => globalThis.clearTimeout(id as number),
  now: () => performance.now(),
}

/** What the engine knows that the store does not: the output's own length and a failure note. */
export interface PlaybackStatus {
  /** Seconds as the active output measured them; 0 while unknown. */
  duration: number
  /** "Couldn’t play “…”" for a few seconds after a source failed. */
  notice: string | null
}

export type PlaybackStatusStore = ObservableStore<PlaybackStatus>

export function createPlaybackStatus(): PlaybackStatusStore {
  return createStore<PlaybackStatus>({ duration: 0, notice: null })
}

export interface EngineDeps {
  store: PlayerStore
  status: PlaybackStatusStore
  audio: AudioLike
  bridge: SpatialBridge | null
  /** The offline store's answer for a track: a local copy, the address itself, or nothing. */
  resolveAudioSrc?: (trackId: string, url: string) => Promise<string | null>
  /** Called for every address the resolver gave that the engine no longer plays. */
  releaseAudioSrc?: (url: string) => void
  /**
   * A stored copy made ready before, answered at once, or null. An address it gives is
   * released like the resolver's.
   */
  takeAudioSrc?: (trackId: string, url: string) => string | null
  /** Asks for a stored copy to be made ready for `takeAudioSrc`; a hint only. */
  prepareAudioSrc?: (trackId: string, url: string) => void
  /** A new address for a stored copy the element refused, read again; null when none. */
  freshAudioSrc?: (trackId: string) => Promise<string | null>
  /**
   * Asked when a ready copy starts: the views' redraws wait until `releaseViews` (the
   * output sounds, fails or changes), so the element loads first.
   */
  holdViews?: () => void
  releaseViews?: () => void
  /**
   * Sends one play report (through the share the track was opened from, when it came from
   * one); its outcome is not the engine's business.
   */
  report(trackId: string, shareSlug?: string): void
  timers?: Timers
}

export const TICK_MS = 250
/** The native player counts as ended this close to its length. */
export const END_MARGIN_SECONDS = 0.3
/** A pause the element raises itself this close to the end is the end, not an interruption. */
const NEAR_END_SECONDS = 0.5
const NOTICE_MS = 6000
/**
 * A start that waits on its data shows the loading state only after this long: a stored
 * copy usually starts sooner, and redrawing the bar twice meanwhile only delays it.
 */
export const LOADING_DELAY_MS = 200
const HAVE_METADATA = 1
const HAVE_CURRENT_DATA = 2
const HAVE_FUTURE_DATA = 3

interface Active extends OutputChoice {
  uid: string | null
}

const NONE: Active = { kind: 'none', src: null, trackId: null, uid: null }

const finite = (v: number) => typeof v === 'number' && Number.isFinite(v)

export class Engine {
  private readonly store: PlayerStore
  private readonly status: PlaybackStatusStore
  private readonly audio: AudioLike
  private readonly bridge: SpatialBridge | null
  private readonly deps: EngineDeps
  private readonly timers: Timers
  private unsubscribe: (() => void) | null = null

  private active: Active = NONE
  /** Bumped on every source change; asynchronous answers for an older one are dropped. */
  private token = 0
  private syncing = false
  private again = false
  private disposed = false

  // in-page output
  private elementSrc: string | null = null
  /** The resolver's address now in the element, released when it is dropped. */
  private held: string | null = null
  private elementReady = false
  private metadataSeek: number | null = null

  // native output
  private sharedSource = false
  private nativeLoaded = false
  private nativeDuration = 0
  private nativeEndSeen = false
  private nativeVolume: number | null = null
  private polling = false
  private pollTimer: unknown = null

  // silent clock
  private clockTimer: unknown = null
  private lastTick = 0

  /** What the output was last told: null forces the next sync to tell it again. */
  private appliedPlaying: boolean | null = null
  /** A seek that arrived before the new source could take it. */
  private deferredSeek: number | null = null
  private lastReported: string | null = null
  private failures = 0
  private noticeTimer: unknown = null
  private loadingTimer: unknown = null
  /** The source token whose stored copy was already given up for the plain address. */
  private retried = -1
  /** The source token whose stored copy was already read again after a refusal. */
  private refreshed = -1
  /** The source the neighbours were last made ready for. */
  private preparedFor = -1
  /** The in-page track played before the current one: likely to be played again. */
  private recent: { trackId: string; src: string } | null = null

  constructor(deps: EngineDeps) {
    this.deps = deps
    this.store = deps.store
    this.status = deps.status
    this.audio = deps.audio
    this.bridge = deps.bridge
    this.timers = deps.timers ?? browserTimers
  }

  start(): void {
    for (const [name, handler] of this.audioHandlers) this.audio.addEventListener(name, handler)
    this.unsubscribe = this.store.subscribe(() => this.sync())
    this.sync()
  }

  dispose(): void {
    this.disposed = true
    this.unsubscribe?.()
    for (const [name, handler] of this.audioHandlers) this.audio.removeEventListener(name, handler)
    this.token++
    this.leave(NONE)
    this.active = NONE
    this.stopPoll()
    this.stopClock()
    this.cancelLoadingSoon()
    this.deps.releaseViews?.()
    if (this.noticeTimer !== null) this.timers.clearTimeout(this.noticeTimer)
  }

  /** Brings the outputs in line with the store. Re-entrant calls (our own store writes) loop. */
  sync(): void {
    if (this.disposed) return
    if (this.syncing) {
      this.again = true
      return
    }
    this.syncing = true
    try {
      let rounds = 0
      do {
        this.again = false
        this.reconcile(this.store.getState())
      } while (this.again && ++rounds < 20)
    } finally {
      this.syncing = false
    }
  }

  private reconcile(s: PlayerState): void {
    const item = currentOf(s)
    const choice = chooseOutput(item, s.spatial, Boolean(this.bridge))
    const a = this.active
    if (choice.kind !== a.kind || choice.src !== a.src || choice.trackId !== a.trackId) {
      this.switchTo(choice, item, s)
    } else if (item && item._uid !== a.uid) {
      // Another entry of the same track: keep the source and start it over.
      this.active = { ...a, uid: item._uid }
      this.restart(s)
    }
    this.applyPlaying(s)
    this.applyVolume(s)
    if (s.pendingSeek !== null) {
      this.applySeek(s.pendingSeek)
      this.store.getState().consumeSeek()
    }
    this.updateTimers(this.store.getState())
  }

  // ── switching ──────────────────────────────────────────────────────────────

  private switchTo(choice: OutputChoice, item: QueueItem | null, s: PlayerState): void {
    this.token++
    const was = this.active
    this.deps.releaseViews?.()
    if (was.kind === 'inpage' && was.trackId && was.src && !this.sharedSource) this.recent = { trackId: was.trackId, src: was.src }
    this.cancelLoadingSoon()
    this.leave(choice)
    this.active = { ...choice, uid: item?._uid ?? null }
    this.appliedPlaying = null
    this.deferredSeek = null
    this.stopPoll()
    this.stopClock()
    if (this.status.getState().duration !== 0) this.status.setState({ duration: 0 })
    this.sharedSource = Boolean(item?.shareSlug)
    if (choice.kind === 'inpage') this.loadInPage(choice.trackId!, choice.src!, this.sharedSource)
    else if (choice.kind === 'native') this.loadNative(choice.src!, s)
    else {
      if (choice.kind === 'none') {
        // Emptied (another member or space): their next play is a play again.
        this.failures = 0
        this.lastReported = null
        this.recent = null
      }
      this.store.getState().setLoading(false)
    }
  }

  /** Stops what the next choice does not keep. */
  private leave(next: OutputChoice): void {
    const from = this.active.kind
    if (from === 'native') {
      this.nativeLoaded = false
      this.bridge?.stop().catch(() => {})
    }
    if (from !== 'inpage') return
    if (next.kind !== 'inpage') this.clearElement()
    else {
      // The next address may take a while (a first play downloads the whole file): the
      // old track must not keep sounding under the new title meanwhile.
      this.elementReady = false
      this.metadataSeek = null
      try {
        this.audio.pause()
      } catch {
        // nothing is playing then
      }
    }
  }

  private clearElement(): void {
    this.elementReady = false
    this.metadataSeek = null
    if (this.elementSrc !== null) {
      this.elementSrc = null
      try {
        this.audio.pause()
        this.audio.removeAttribute('src')
        this.audio.load()
      } catch {
        // a detached element has nothing to clear
      }
    }
    this.releaseHeld(null)
  }

  private releaseHeld(keep: string | null): void {
    const held = this.held
    this.held = keep
    if (held && held !== keep) this.deps.releaseAudioSrc?.(held)
  }

  private restart(s: PlayerState): void {
    this.appliedPlaying = null
    const kind = this.active.kind
    if (kind === 'inpage' && this.elementReady) {
      if (this.audio.error) {
        this.fail(this.token)
        return
      }
      this.seekElement(0)
    } else if (kind === 'native' && this.nativeLoaded) {
      this.nativeEndSeen = false
      this.bridge?.seek(0).catch(() => {})
    }
    if (s.position !== 0) this.store.getState().setPosition(0)
  }

  // ── in-page output ─────────────────────────────────────────────────────────

  private loadInPage(trackId: string, src: string, shared = false): void {
    const token = this.token
    this.elementReady = false
    // A copy made ready before plays in this very task: the element starts loading before
    // anything is drawn.
    const ready = shared ? null : this.takeReady(trackId, src)
    if (ready) {
      this.deps.holdViews?.()
      this.useAddress(ready, true)
      return
    }
    this.store.getState().setLoading(true)
    // Someone else's track heard through a share streams: no copy stays on the device after
    // the share ends.
    const resolve = shared ? undefined : this.deps.resolveAudioSrc
    if (!resolve) {
      this.useAddress(src, false)
      return
    }
    let answer: Promise<string | null>
    try {
      answer = resolve(trackId, src)
    } catch {
      answer = Promise.resolve(null)
    }
    answer
      .catch(() => null)
      .then((address) => {
        const chosen = address || src
        if (token !== this.token || this.disposed) {
          if (address) this.deps.releaseAudioSrc?.(address)
          return
        }
        this.useAddress(chosen, Boolean(address))
        this.sync()
      })
  }

  private takeReady(trackId: string, src: string): string | null {
    try {
      return this.deps.takeAudioSrc?.(trackId, src) ?? null
    } catch {
      return null
    }
  }

  /** Once the current source sounds: the tracks likely next get their copies ready. */
  private prepareNear(): void {
    const prepare = this.deps.prepareAudioSrc
    if (!prepare || this.preparedFor === this.token) return
    this.preparedFor = this.token
    const s = this.store.getState()
    const wanted: Array<{ trackId: string; src: string }> = []
    if (this.recent) wanted.push(this.recent)
    // Least likely first: the store keeps the most recently asked when it must choose.
    for (const at of [s.index - 1, s.index + 1]) {
      const item = s.queue[at]
      if (!item || item.shareSlug) continue
      const choice = chooseOutput(item, s.spatial, Boolean(this.bridge))
      if (choice.kind === 'inpage') wanted.push({ trackId: choice.trackId!, src: choice.src! })
    }
    for (const w of wanted) {
      if (w.trackId === this.active.trackId) continue
      try {
        prepare(w.trackId, w.src)
      } catch {
        // a hint only
      }
    }
  }

  private showLoadingSoon(): void {
    if (this.loadingTimer !== null || this.store.getState().loading) return
    this.loadingTimer = this.timers.setTimeout(() => {
      this.loadingTimer = null
      if (this.ownsElement() && this.audio.readyState < HAVE_FUTURE_DATA) this.store.getState().setLoading(true)
    }, LOADING_DELAY_MS)
  }

  private cancelLoadingSoon(): void {
    if (this.loadingTimer === null) return
    this.timers.clearTimeout(this.loadingTimer)
    this.loadingTimer = null
  }

  private useAddress(address: string, fromResolver: boolean): void {
    const unchanged = this.elementSrc === address
    if (!unchanged) {
      this.elementSrc = address
      this.metadataSeek = null
      this.audio.src = address
    }
    // The old copy goes only once the element no longer reads it.
    this.releaseHeld(fromResolver ? address : null)
    this.elementReady = true
    this.appliedPlaying = null
    const s = this.store.getState()
    const seekTo = this.deferredSeek
    this.deferredSeek = null
    if (unchanged) {
      this.seekElement(seekTo ?? 0)
      if (this.audio.readyState >= HAVE_FUTURE_DATA) s.setLoading(false)
    } else if (seekTo !== null && seekTo > 0) {
      this.seekElement(seekTo)
    }
  }

  private seekElement(seconds: number): void {
    // Before metadata an element may drop the seek; it is applied once the length is known.
    if (this.audio.readyState < HAVE_METADATA) {
      this.metadataSeek = seconds
      return
    }
    this.metadataSeek = null
    try {
      this.audio.currentTime = seconds
    } catch {
      // an element without metadata may refuse; the next source change starts at 0 anyway
    }
  }

  private playElement(): void {
    let request: Promise<void> | void
    try {
      request = this.audio.play()
    } catch {
      return
    }
    request?.catch?.((error: unknown) => {
      // A refused start (no user gesture) would leave Pause showing over silence.
      if ((error as { name?: string } | null)?.name === 'NotAllowedError' && this.active.kind === 'inpage') {
        this.store.getState().pause()
      }
    })
  }

  private ownsElement(): boolean {
    return this.active.kind === 'inpage' && this.elementReady && this.elementSrc !== null
  }

  private readonly audioHandlers: Array<[string, () => void]> = [
    ['timeupdate', () => this.ownsElement() && this.metadataSeek === null && this.store.getState().setPosition(this.audio.currentTime)],
    ['durationchange', () => this.onElementDuration()],
    ['loadedmetadata', () => this.onMetadata()],
    ['ended', () => this.ownsElement() && this.handleEnded()],
    ['waiting', () => this.ownsElement() && this.showLoadingSoon()],
    ['canplay', () => this.onCanPlay()],
    ['playing', () => this.onPlaying()],
    ['error', () => this.onElementError()],
    ['pause', () => this.onElementPause()],
  ]

  /**
   * A stored copy the element cannot read (WebKitGTK now and then answers NotSupportedError
   * to a copy's object address) is read again under a new address, which plays also
   * offline; only then is it retried once from the service's own address before the track
   * counts as failed.
   */
  private onElementError(): void {
    if (!this.ownsElement() || !this.audio.error) return
    const trackId = this.active.trackId
    const fresh = this.deps.freshAudioSrc
    if (this.held !== null && this.elementSrc === this.held && trackId && fresh && this.refreshed !== this.token) {
      this.refreshed = this.token
      const token = this.token
      void fresh(trackId)
        .catch(() => null)
        .then((address) => {
          if (token !== this.token || this.disposed) {
            if (address) this.deps.releaseAudioSrc?.(address)
            return
          }
          if (address) {
            this.useAddress(address, true)
            this.sync()
          } else this.onElementError()
        })
      return
    }
    const plain = this.active.src
    if (this.held !== null && this.elementSrc === this.held && plain && plain !== this.held && this.retried !== this.token) {
      this.retried = this.token
      this.useAddress(plain, false)
      this.sync()
      return
    }
    this.fail(this.token)
  }

  private onMetadata(): void {
    if (!this.ownsElement()) return
    this.onElementDuration()
    if (this.metadataSeek !== null) this.seekElement(this.metadataSeek)
  }

  private onElementDuration(): void {
    if (!this.ownsElement()) return
    const d = this.audio.duration
    const duration = finite(d) && d > 0 ? d : 0
    if (this.status.getState().duration !== duration) this.status.setState({ duration })
  }

  private onCanPlay(): void {
    if (!this.ownsElement()) return
    this.cancelLoadingSoon()
    const s = this.store.getState()
    s.setLoading(false)
    if (this.audio.paused && !this.audio.ended && s.isPlaying) this.playElement()
  }

  private onPlaying(): void {
    if (!this.ownsElement()) return
    this.cancelLoadingSoon()
    this.store.getState().setLoading(false)
    this.deps.releaseViews?.()
    this.markStarted()
    this.prepareNear()
  }

  /** Pauses the system imposes (a device change) are undone; only the store pauses playback. */
  private onElementPause(): void {
    if (!this.ownsElement()) return
    const a = this.audio
    if (!this.store.getState().isPlaying || a.ended || a.seeking || a.readyState < HAVE_CURRENT_DATA) return
    if (finite(a.duration) && a.duration - a.currentTime <= NEAR_END_SECONDS) return
    this.playElement()
  }

  // ── native output ──────────────────────────────────────────────────────────

  private loadNative(src: string, s: PlayerState): void {
    const bridge = this.bridge!
    const token = this.token
    this.nativeLoaded = false
    this.nativeDuration = 0
    this.nativeEndSeen = false
    s.setLoading(true)
    const run = async () => {
      // Only one native player may sound: the slot may still hold one from before.
      await bridge.stop().catch(() => {})
      if (token !== this.token) return
      const now = this.store.getState()
      const volume = now.muted ? 0 : now.volume
      // The load starts at the store's position, which already holds any seek asked so far.
      this.deferredSeek = null
      await bridge.load(src, { position: now.position, volume, autoplay: now.isPlaying })
      if (token !== this.token) return
      this.nativeLoaded = true
      this.nativeVolume = volume
      this.appliedPlaying = now.isPlaying
      this.store.getState().setLoading(false)
      if (this.deferredSeek !== null) {
        const at = this.deferredSeek
        this.deferredSeek = null
        bridge.seek(at).catch(() => {})
      }
      this.sync()
    }
    run().catch(() => {
      if (token === this.token) this.fail(token)
    })
  }

  private startPoll(): void {
    if (this.pollTimer !== null) return
    const token = this.token
    this.pollTimer = this.timers.setInterval(() => void this.poll(token), TICK_MS)
  }

  private stopPoll(): void {
    if (this.pollTimer === null) return
    this.timers.clearInterval(this.pollTimer)
    this.pollTimer = null
  }

  private async poll(token: number): Promise<void> {
    const bridge = this.bridge
    if (!bridge || this.polling) return
    this.polling = true
    try {
      const position = await bridge.position()
      if (token !== this.token || !this.store.getState().isPlaying) return
      if (!finite(position)) return
      this.store.getState().setPosition(position)
      if (position > 0) this.markStarted()
      // The host answers 0 until it knows the length: only a positive answer counts.
      if (!(this.nativeDuration > 0)) {
        const duration = await bridge.duration()
        if (token !== this.token) return
        if (finite(duration) && duration > 0) {
          this.nativeDuration = duration
          this.status.setState({ duration })
        }
      }
      if (!(this.nativeDuration > 0)) return
      if (position >= this.nativeDuration - END_MARGIN_SECONDS) {
        // Once per end: a restart or a seek back must be seen before another end counts.
        if (this.nativeEndSeen) return
        this.nativeEndSeen = true
        this.handleEnded()
      } else {
        this.nativeEndSeen = false
      }
    } catch {
      // a failed poll is retried on the next tick
    } finally {
      this.polling = false
    }
  }

  // ── silent clock ───────────────────────────────────────────────────────────

  private startClock(): void {
    if (this.clockTimer !== null) return
    const token = this.token
    this.lastTick = this.timers.now()
    this.clockTimer = this.timers.setInterval(() => this.tick(token), TICK_MS)
  }

  private stopClock(): void {
    if (this.clockTimer === null) return
    this.timers.clearInterval(this.clockTimer)
    this.clockTimer = null
  }

  private tick(token: number): void {
    if (token !== this.token) return
    const now = this.timers.now()
    const elapsed = Math.max(0, now - this.lastTick) / 1000
    this.lastTick = now
    const s = this.store.getState()
    const item = currentOf(s)
    if (!item || !s.isPlaying) return
    this.markStarted()
    const position = s.position + elapsed
    if (position >= item.durationSeconds) this.handleEnded()
    else s.setPosition(position)
  }

  // ── shared steps ───────────────────────────────────────────────────────────

  private applyPlaying(s: PlayerState): void {
    const want = s.isPlaying
    if (this.appliedPlaying === want) return
    const kind = this.active.kind
    if (kind === 'inpage') {
      if (!this.elementReady) return
      if (want) this.playElement()
      else {
        this.audio.pause()
        this.deps.releaseViews?.()
      }
    } else if (kind === 'native') {
      if (!this.nativeLoaded) return
      ;(want ? this.bridge!.play() : this.bridge!.pause()).catch(() => {})
    }
    this.appliedPlaying = want
  }

  private applyVolume(s: PlayerState): void {
    const volume = s.muted ? 0 : s.volume
    if (this.audio.volume !== volume) {
      try {
        this.audio.volume = volume
      } catch {
        // out-of-range values are already clamped by the store
      }
    }
    if (this.active.kind === 'native' && this.nativeLoaded && this.nativeVolume !== volume) {
      this.nativeVolume = volume
      this.bridge!.setVolume(volume).catch(() => {})
    }
  }

  private applySeek(seconds: number): void {
    const kind = this.active.kind
    if (kind === 'inpage') {
      if (this.elementReady) this.seekElement(seconds)
      else this.deferredSeek = seconds
    } else if (kind === 'native') {
      if (this.nativeLoaded) this.bridge!.seek(seconds).catch(() => {})
      else this.deferredSeek = seconds
    }
    // The silent clock counts from the store's position, which the seek already set.
  }

  private updateTimers(s: PlayerState): void {
    const kind = this.active.kind
    if (kind === 'native' && this.nativeLoaded && s.isPlaying) this.startPoll()
    else this.stopPoll()
    // A track without a positive length would end on its first tick, forever with repeat.
    const item = currentOf(s)
    if (kind === 'silent' && s.isPlaying && item && item.durationSeconds > 0) this.startClock()
    else this.stopClock()
  }

  /** The end of the current item: repeat it, or hand over to the next. */
  private handleEnded(): void {
    const s = this.store.getState()
    // `next` over a one-item queue keeps the same entry current, so nothing would restart.
    if (s.repeat === 'one' || (s.repeat === 'all' && s.queue.length === 1)) {
      const kind = this.active.kind
      if (kind === 'inpage') {
        this.seekElement(0)
        if (s.isPlaying) this.playElement()
      } else if (kind === 'native') {
        this.bridge?.seek(0).catch(() => {})
        if (s.isPlaying) this.bridge?.play().catch(() => {})
      } else if (kind === 'silent') {
        this.lastTick = this.timers.now()
      }
      s.setPosition(0)
      return
    }
    s.next()
  }

  /** The output really started: count the play once per track in a row. */
  private markStarted(): void {
    this.failures = 0
    const id = this.active.trackId
    if (id && id !== this.lastReported) {
      this.lastReported = id
      const item = currentOf(this.store.getState())
      const slug = item?.id === id ? item.shareSlug : null
      if (slug) this.deps.report(id, slug)
      else this.deps.report(id)
    }
  }

  /** A source that cannot play: say so and move on, but not round and round. */
  private fail(token: number): void {
    if (token !== this.token) return
    const s = this.store.getState()
    const item = currentOf(s)
    s.setLoading(false)
    this.deps.releaseViews?.()
    if (!item) return
    this.showNotice(`Couldn’t play “${item.title || 'Untitled'}”`)
    this.failures++
    if (this.failures >= s.queue.length) {
      this.failures = 0
      s.pause()
    } else {
      s.next()
    }
  }

  private showNotice(notice: string): void {
    this.status.setState({ notice })
    if (this.noticeTimer !== null) this.timers.clearTimeout(this.noticeTimer)
    this.noticeTimer = this.timers.setTimeout(() => {
      this.noticeTimer = null
      this.status.setState({ notice: null })
    }, NOTICE_MS)
  }
}
