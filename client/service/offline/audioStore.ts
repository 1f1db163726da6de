import type { OfflineDownloader } from '../config'
import {
  AUDIO_INDEX_KEY,
  AUDIO_PINNED_KEY,
  AUDIO_SOURCES_KEY,
  parseIdList,
  parseSourceMap,
  PLAY_CACHE_LIMIT,
  sourcePath,
  touch,
  trimPlan,
} from './audioLists'

// Audio kept on the device: one response per track in Cache Storage, under an address no
// request ever reaches. Played tracks form a bounded play cache; downloaded ones are
// pinned and never evicted. Every operation tolerates a missing or failing storage.

export const AUDIO_CACHE_NAME = 'vaelo-audio-v1'
const KEY_ORIGIN = 'https://stored-audio.vaelo.invalid'
export const LIVE_OBJECT_URLS = 6
/**
 * Stored copies kept ready as object addresses before anyone plays them (the queue's
 * neighbours, the track played last, a row under the pointer), so a click sets the source
 * in its own task. Bounded by count and by size: a web view may hold such a copy in memory.
 */
export const READY_COPIES = 4
export const READY_BYTES = 100e6
const TOUCH_LATER_MS = 1000

export const UNAVAILABLE_TEXT = 'Offline storage is unavailable here.'
export const NO_AUDIO_TEXT = 'This track has no audio to download.'
export const downloadFailedText = (status: number | string) => `Download failed (${status}).`
export const NO_ROOM_TEXT = 'There is no room left on this device to store this track.'

export function storedAudioKey(trackId: string): string {
  return `${KEY_ORIGIN}/${encodeURIComponent(trackId)}`
}

export interface AudioStoreDeps {
  /** The web view's Cache Storage; absent where the web view offers none. */
  caches?: CacheStorage | null
  storage?: () => Storage | null
  /** Asked at the moment the store acts. */
  isOnline?: () => boolean
  fetch?: (url: string) => Promise<Response>
  createObjectURL?: (blob: Blob) => string
  revokeObjectURL?: (url: string) => void
  playCacheLimit?: number
  readyCopies?: number
  readyBytes?: number
}

interface ReadyCopy {
  url: string
  size: number
  /** The file the copy came from when it was made ready. */
  source: string | null
}

function defaultStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null
  } catch {
    return null
  }
}

class StoreError extends Error {}

/** Whether the address's path is exactly `path` (followed by its query or nothing). */
function samePath(url: string, path: string): boolean {
  const scheme = url.indexOf('://')
  const start = scheme === -1 ? 0 : url.indexOf('/', scheme + 3)
  if (start === -1 || !url.startsWith(path, start)) return false
  const next = url.charCodeAt(start + path.length)
  return Number.isNaN(next) || next === 63 /* ? */ || next === 35 /* # */
}

export class AudioStore implements OfflineDownloader {
  private readonly caches: CacheStorage | null
  private readonly storage: () => Storage | null
  private readonly isOnline: () => boolean
  private readonly fetchPlain: (url: string) => Promise<Response>
  private readonly createObjectURL: (blob: Blob) => string
  private readonly revokeObjectURL: (url: string) => void
  private readonly limit: number

  private loaded = false
  private index: string[] = []
  private indexed = new Set<string>()
  private pinned = new Set<string>()
  private sources = new Map<string, string>()
  /** Object addresses handed out, oldest first. */
  private live: string[] = []
  private listeners = new Set<() => void>()
  private version = 0
  /** One open of the cache for the window's life; forgotten when it fails. */
  private opened: Promise<Cache> | null = null
  /** Stored copies made ready ahead of a play, least recently wanted first. */
  private ready = new Map<string, ReadyCopy>()
  private preparing = new Map<string, Promise<void>>()
  private readonly readyLimit: number
  private readonly readyBytes: number

  constructor(deps: AudioStoreDeps = {}) {
    this.caches = deps.caches === undefined ? (globalThis.caches ?? null) : deps.caches
    this.storage = deps.storage ?? defaultStorage
    this.isOnline = deps.isOnline ?? (() => globalThis.navigator?.onLine !== false)
    // A plain request: no key and no extra headers, as the signed address expects.
    this.fetchPlain = deps.fetch ?? ((url) => globalThis.fetch(url))
    this.createObjectURL = deps.createObjectURL ?? ((blob) => URL.createObjectURL(blob))
    this.revokeObjectURL = deps.revokeObjectURL ?? ((url) => URL.revokeObjectURL(url))
    this.limit = deps.playCacheLimit ?? PLAY_CACHE_LIMIT
    this.readyLimit = deps.readyCopies ?? READY_COPIES
    this.readyBytes = deps.readyBytes ?? READY_BYTES
  }

  get available(): boolean {
    return this.caches !== null
  }

  /** The online state the store acts on. */
  isOnlineNow(): boolean {
    return this.isOnline()
  }

  // ------------------------------------------------------------ lists

  private read(key: string): string | null {
    try {
      return this.storage()?.getItem(key) ?? null
    } catch {
      return null
    }
  }

  private write(key: string, value: unknown): void {
    try {
      this.storage()?.setItem(key, JSON.stringify(value))
    } catch {
      // storage full or blocked: memory stays right for this window
    }
  }

  /** Both lists are read once and then kept in memory; every edit writes through at once. */
  private lists(): void {
    if (this.loaded) return
    this.loaded = true
    this.index = parseIdList(this.read(AUDIO_INDEX_KEY))
    this.indexed = new Set(this.index)
    this.pinned = new Set(parseIdList(this.read(AUDIO_PINNED_KEY)))
    this.sources = parseSourceMap(this.read(AUDIO_SOURCES_KEY))
  }

  private setIndex(next: string[]): void {
    this.index = next
    this.indexed = new Set(next)
    this.write(AUDIO_INDEX_KEY, next)
    this.changed()
  }

  private setPinned(id: string, on: boolean): void {
    if (this.pinned.has(id) === on) return
    if (on) this.pinned.add(id)
    else this.pinned.delete(id)
    this.write(AUDIO_PINNED_KEY, [...this.pinned])
    this.changed()
  }

  private setSource(id: string, path: string | null): void {
    if (path === null) {
      if (!this.sources.delete(id)) return
    } else {
      if (this.sources.get(id) === path) return
      this.sources.set(id, path)
    }
    this.write(AUDIO_SOURCES_KEY, Object.fromEntries(this.sources))
  }

  private touch(id: string): void {
    this.setIndex(touch(this.index, id))
  }

  private changed(): void {
    this.version++
    for (const listener of this.listeners) listener()
  }

  /** For views: called whenever the lists change. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener)
    return () => this.listeners.delete(listener)
  }

  /** Bumped by every change of the lists (a snapshot for `useSyncExternalStore`). */
  getVersion(): number {
    return this.version
  }

  // ------------------------------------------------------------ questions

  /** Whether the track is stored, pinned or played: in the recency index. */
  has(trackId: string): boolean {
    if (!this.loaded) this.lists()
    return this.indexed.has(trackId)
  }

  isPinned(trackId: string): boolean {
    if (!this.loaded) this.lists()
    return this.pinned.has(trackId)
  }

  pinnedIds(): ReadonlySet<string> {
    this.lists()
    return this.pinned
  }

  /**
   * Whether the stored copy came from another file than `audioUrl` names (a new version or
   * a restore swaps the file under the same track id). Unknown origins count as current.
   */
  isOutdated(trackId: string, audioUrl: string | null | undefined): boolean {
    if (!this.loaded) this.lists()
    const stored = this.sources.get(trackId)
    if (!stored || !audioUrl || !this.indexed.has(trackId)) return false
    // The automatic download asks this for every pinned track of the library: compare in
    // place first, and cut the path out only when that does not settle it.
    if (samePath(audioUrl, stored)) return false
    const current = sourcePath(audioUrl)
    return current !== null && current !== stored
  }

  // ------------------------------------------------------------ storage

  private open(): Promise<Cache> {
    if (!this.caches) return Promise.reject(new StoreError(UNAVAILABLE_TEXT))
    if (!this.opened) {
      const opening = this.caches.open(AUDIO_CACHE_NAME)
      this.opened = opening
      opening.catch(() => {
        if (this.opened === opening) this.opened = null
      })
    }
    return this.opened
  }

  /** Fetches the file and stores it; the body is read once, and the type is kept. */
  private async fetchAndStore(cache: Cache, trackId: string, audioUrl: string): Promise<Blob> {
    let response: Response
    try {
      response = await this.fetchPlain(audioUrl)
    } catch {
      throw new StoreError(downloadFailedText('no connection'))
    }
    if (!response.ok) throw new StoreError(downloadFailedText(response.status))
    const blob = await response.blob()
    const headers = new Headers()
    const type = response.headers.get('Content-Type') || blob.type
    if (type) headers.set('Content-Type', type)
    headers.set('Content-Length', String(blob.size))
    try {
      await cache.put(storedAudioKey(trackId), new Response(blob, { status: 200, headers }))
    } catch {
      throw new StoreError(NO_ROOM_TEXT)
    }
    this.setSource(trackId, sourcePath(audioUrl))
    this.dropReady(trackId)
    return blob
  }

  private async deleteEntry(cache: Cache | null, trackId: string): Promise<void> {
    try {
      await (cache ?? (await this.open())).delete(storedAudioKey(trackId))
    } catch {
      // a copy that cannot be deleted is left to the system
    }
  }

  private async trim(cache: Cache): Promise<void> {
    const plan = trimPlan(this.index, this.pinned, this.limit)
    if (!plan.evict.length) return
    for (const id of plan.evict) {
      this.setSource(id, null)
      this.dropReady(id)
      await this.deleteEntry(cache, id)
    }
    // Ids touched while deleting stay: plan against the index as it is now.
    const gone = new Set(plan.evict.filter((id) => !this.pinned.has(id)))
    this.setIndex(this.index.filter((id) => !gone.has(id)))
  }

  // ------------------------------------------------------------ operations

  /**
   * A playable address for the player: the stored copy as an object address (also
   * offline), else the file fetched and stored on the way, else the plain address. Offline
   * with nothing stored, or with no address: null.
   */
  async resolveAudioSrc(trackId: string, audioUrl: string | null | undefined): Promise<string | null> {
    const plain = audioUrl || null
    if (!this.caches) return plain
    this.lists()
    const ready = this.takeAudioSrc(trackId, audioUrl)
    if (ready) return ready
    try {
      const cache = await this.open()
      const found = await cache.match(storedAudioKey(trackId))
      let blob: Blob | null = null
      if (found && audioUrl && this.isOnline() && this.isOutdated(trackId, audioUrl)) {
        blob = await this.fetchAndStore(cache, trackId, audioUrl).catch(() => null)
      }
      if (found) {
        blob ??= await found.blob()
        this.touch(trackId)
      } else {
        if (!this.isOnline() || !audioUrl) return null
        try {
          blob = await this.fetchAndStore(cache, trackId, audioUrl)
        } catch {
          return plain
        }
        this.touch(trackId)
        await this.trim(cache)
      }
      return this.handOut(blob)
    } catch {
      return plain
    }
  }

  /**
   * The stored copy's address at once, when it was made ready before (`prepareAudioSrc`)
   * and is still the current file (or the store is offline). Otherwise null: ask
   * `resolveAudioSrc`, which also fetches a copy whose file changed.
   */
  takeAudioSrc(trackId: string, audioUrl: string | null | undefined): string | null {
    const copy = this.ready.get(trackId)
    if (!copy) return null
    this.ready.delete(trackId)
    if (!this.has(trackId) || (this.isOnline() && this.isOutdated(trackId, audioUrl))) {
      this.revokeObjectURL(copy.url)
      return null
    }
    // The recency list only orders evictions: written once the play has started, not in
    // the tasks that start it.
    setTimeout(() => this.indexed.has(trackId) && this.touch(trackId), TOUCH_LATER_MS)
    return this.keepLive(copy.url)
  }

  /**
   * Makes a stored copy ready to play at once. Only copies already on the device, never a
   * download; one the service replaced is left to `resolveAudioSrc` to fetch again.
   */
  prepareAudioSrc(trackId: string, audioUrl: string | null | undefined): Promise<void> {
    if (!this.caches || this.readyLimit <= 0 || !this.has(trackId)) return Promise.resolve()
    const known = this.ready.get(trackId)
    if (known) {
      this.ready.delete(trackId)
      this.ready.set(trackId, known)
      return Promise.resolve()
    }
    if (this.isOnline() && this.isOutdated(trackId, audioUrl)) return Promise.resolve()
    let pending = this.preparing.get(trackId)
    if (!pending) {
      pending = this.makeReady(trackId).finally(() => this.preparing.delete(trackId))
      this.preparing.set(trackId, pending)
    }
    return pending
  }

  private async makeReady(trackId: string): Promise<void> {
    const source = this.sources.get(trackId) ?? null
    try {
      const found = await (await this.open()).match(storedAudioKey(trackId))
      if (!found || !this.indexed.has(trackId) || this.ready.has(trackId)) return
      const blob = await found.blob()
      // Removed, evicted or fetched again meanwhile: this copy is no longer the one to play.
      if (!this.indexed.has(trackId) || (this.sources.get(trackId) ?? null) !== source || this.ready.has(trackId)) return
      if (blob.size > this.readyBytes) return
      this.ready.set(trackId, { url: this.createObjectURL(blob), size: blob.size, source })
      this.trimReady()
    } catch {
      // nothing made ready: the play takes the usual way
    }
  }

  private trimReady(): void {
    let bytes = 0
    for (const copy of this.ready.values()) bytes += copy.size
    for (const [id, copy] of this.ready) {
      if (this.ready.size <= this.readyLimit && bytes <= this.readyBytes) break
      this.ready.delete(id)
      bytes -= copy.size
      this.revokeObjectURL(copy.url)
    }
  }

  private dropReady(trackId: string): void {
    const copy = this.ready.get(trackId)
    if (!copy) return
    this.ready.delete(trackId)
    this.revokeObjectURL(copy.url)
  }

  private handOut(blob: Blob): string {
    return this.keepLive(this.createObjectURL(blob))
  }

  private keepLive(url: string): string {
    this.live.push(url)
    // The newest address is the one the player is about to hold: never revoke it.
    while (this.live.length > LIVE_OBJECT_URLS) {
      const oldest = this.live.shift()!
      this.revokeObjectURL(oldest)
    }
    return url
  }

  /**
   * A new address for a stored copy the media element refused. WebKitGTK now and then answers
   * `NotSupportedError` to the address of a copy read from Cache Storage; reading the copy
   * again into a blob of its own bytes under a new address plays. Null when nothing is stored.
   */
  async freshAudioSrc(trackId: string): Promise<string | null> {
    if (!this.caches || !this.has(trackId)) return null
    this.dropReady(trackId)
    try {
      const found = await (await this.open()).match(storedAudioKey(trackId))
      if (!found) return null
      const type = found.headers.get('Content-Type') ?? ''
      const bytes = await found.arrayBuffer()
      return this.handOut(new Blob([bytes], type ? { type } : {}))
    } catch {
      return null
    }
  }

  /** The player dropped this address: free it now. Addresses the store did not make are ignored. */
  releaseAudioSrc(url: string | null | undefined): void {
    if (!url) return
    const at = this.live.indexOf(url)
    if (at === -1) return
    this.live.splice(at, 1)
    this.revokeObjectURL(url)
  }

  /** Stores and pins a track. A copy already stored (checked in the store itself) is only pinned. */
  async download(trackId: string, audioUrl: string | null | undefined): Promise<void> {
    if (!this.caches) throw new Error(UNAVAILABLE_TEXT)
    this.lists()
    const cache = await this.open().catch(() => {
      throw new Error(UNAVAILABLE_TEXT)
    })
    let stored = false
    try {
      stored = (await cache.match(storedAudioKey(trackId))) !== undefined
    } catch {
      stored = false
    }
    const outdated = stored && this.isOnline() && this.isOutdated(trackId, audioUrl)
    if (!stored || outdated) {
      if (!audioUrl) throw new Error(NO_AUDIO_TEXT)
      try {
        await this.fetchAndStore(cache, trackId, audioUrl)
      } catch (error) {
        // A stale copy is still a copy: keep it pinned when the fresh one cannot be had.
        if (!stored) throw new Error(error instanceof StoreError ? error.message : downloadFailedText('no connection'))
      }
    }
    this.touch(trackId)
    this.setPinned(trackId, true)
  }

  /**
   * Fetches a stored track again when its file was swapped, keeping its pin. Returns whether
   * a new copy was stored.
   */
  async refresh(trackId: string, audioUrl: string | null | undefined): Promise<boolean> {
    if (!this.caches || !audioUrl || !this.isOnline() || !this.isOutdated(trackId, audioUrl)) return false
    try {
      await this.fetchAndStore(await this.open(), trackId, audioUrl)
      this.changed()
      return true
    } catch {
      return false
    }
  }

  /**
   * The stored copy as a file, for exports: null when nothing is stored or, online, when the
   * service has swapped the file since (the caller then fetches the current one). Offline an
   * older copy is still the only one there is.
   */
  async storedCopy(trackId: string, audioUrl: string | null | undefined): Promise<Blob | null> {
    if (!this.caches || !this.has(trackId)) return null
    if (this.isOnline() && this.isOutdated(trackId, audioUrl)) return null
    try {
      const found = await (await this.open()).match(storedAudioKey(trackId))
      return found ? await found.blob() : null
    } catch {
      return null
    }
  }

  /** Unpins a track and deletes its copy. */
  async remove(trackId: string): Promise<void> {
    this.lists()
    this.dropReady(trackId)
    this.setPinned(trackId, false)
    if (this.indexed.has(trackId)) this.setIndex(this.index.filter((id) => id !== trackId))
    this.setSource(trackId, null)
    if (this.caches) await this.deleteEntry(null, trackId)
  }
}
