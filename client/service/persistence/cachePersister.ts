import { hydrate, type Query, type QueryClient, type QueryCacheNotifyEvent } from '@tanstack/react-query'
import { packPeaks, unpackPeaks } from './compactPeaks'
import { SnapshotStore, SnapshotUnavailable, type SnapshotMeta, type StoredEntry } from './snapshotStore'

export const SNAPSHOT_MAX_AGE_MS = 7 * 24 * 60 * 60 * 1000
/** Bumped only when stored values stop matching what the program reads. */
export const SNAPSHOT_VERSION_TAG = ''
export const SNAPSHOT_WRITE_DELAY_MS = 1000
/**
 * Entries stored as longer text than this (a large library) are parsed just after the first
 * screen is drawn instead of before it. Until then their queries wait: nothing loads them
 * from the service before their saved answer is in.
 */
export const DEFERRED_ENTRY_CHARS = 256 * 1024
const UNREADABLE = Symbol('unreadable record')

export interface CachePersisterOptions {
  store?: SnapshotStore
  maxAgeMs?: number
  tag?: string
  writeDelayMs?: number
  now?: () => number
  deferredEntryChars?: number
}

/**
 * Once the first screen is drawn and the page has nothing more urgent to do; a window that
 * draws no frames (hidden) goes on soon anyway.
 */
function afterFirstScreen(): Promise<void> {
  return new Promise((ok) => {
    if (typeof requestIdleCallback === 'function') return void requestIdleCallback(() => ok(), { timeout: 1000 })
    const go = () => setTimeout(ok, 0)
    if (typeof requestAnimationFrame !== 'function') return go()
    const fallback = setTimeout(ok, 100)
    requestAnimationFrame(() => {
      clearTimeout(fallback)
      go()
    })
  })
}

/**
 * An entry is stored with its last good answer. A reload that failed (no connection) keeps
 * that answer on screen and in the snapshot: dropping it would let one start without the
 * service erase the saved library. A failure itself is never stored, and an entry that
 * never loaded has nothing to store.
 */
function persistable(query: Query | undefined): query is Query {
  if (!query || query.state.data === undefined) return false
  return query.state.status === 'success' || query.state.dataUpdatedAt > 0
}

/** The stored form: JSON text, with the peaks of a track list packed beside it. */
function encode(query: Query): Pick<StoredEntry, 'json' | 'peaks'> | null {
  try {
    const packed = packPeaks(query.state.data)
    if (packed) return { json: JSON.stringify(packed.rest), peaks: packed.packed }
    const json = JSON.stringify(query.state.data)
    return json === undefined ? null : { json }
  } catch {
    return null
  }
}

/** The stored value, or undefined when the record is damaged. */
function parseEntry(entry: StoredEntry | undefined): unknown {
  if (!entry || typeof entry.hash !== 'string' || !Array.isArray(entry.key) || typeof entry.updatedAt !== 'number') {
    return undefined
  }
  if (typeof entry.json !== 'string') return undefined
  try {
    const value = JSON.parse(entry.json) ?? null
    return unpackPeaks(value, entry.peaks) ? value : undefined
  } catch {
    return undefined
  }
}

/** Events after which the stored form of an entry may differ. */
function changesStoredForm(event: QueryCacheNotifyEvent): boolean {
  if (event.type === 'added' || event.type === 'removed') return true
  if (event.type !== 'updated') return false
  const kind = event.action.type
  return kind === 'success' || kind === 'error' || kind === 'setState'
}

/**
 * Keeps one query cache and its snapshot in step: restores once before any load, then
 * writes, at most once a second, only the entries that changed since the last write.
 * With a large library cached, rewriting everything because one polled entry changed
 * would stall the page.
 */
export class CachePersister {
  readonly store: SnapshotStore
  private readonly maxAgeMs: number
  private readonly tag: string
  private readonly writeDelayMs: number
  private readonly now: () => number
  private readonly deferredEntryChars: number

  private restoring: Promise<void> | null = null
  /** Entries stored as large text, named in the snapshot's stamp so a start reads them last. */
  private large = new Map<string, readonly unknown[]>()
  /** The large entries' restore, begun once the first screen is drawn. */
  private restoringLarge: Promise<void> = Promise.resolve()
  private unsubscribe: (() => void) | null = null
  private dirty = new Set<string>()
  /**
   * The value last stored for each entry. Reloads that bring an equal answer keep the same
   * value object (structural sharing), so a poll or a reload of an unchanged library costs
   * no write at all.
   */
  private written = new Map<string, unknown>()
  private timer: ReturnType<typeof setTimeout> | null = null
  /** Storage work runs one step at a time, in order. */
  private chain: Promise<unknown> = Promise.resolve()
  private disposed = false
  /** Off while a workspace is current: see `setPersisting`. */
  private persisting = true
  /** Bumped by every clear; storage work begun for an older generation is dropped. */
  private generation = 0
  /** How the last restore went: entries restored and where the time went. */
  restoreStats: { entries: number; readMs: number; parseMs: number; deferred: number; deferredParseMs: number } | null = null

  constructor(
    readonly client: QueryClient,
    options: CachePersisterOptions = {},
  ) {
    this.store = options.store ?? new SnapshotStore()
    this.maxAgeMs = options.maxAgeMs ?? SNAPSHOT_MAX_AGE_MS
    this.tag = options.tag ?? SNAPSHOT_VERSION_TAG
    this.writeDelayMs = options.writeDelayMs ?? SNAPSHOT_WRITE_DELAY_MS
    this.now = options.now ?? Date.now
    this.deferredEntryChars = options.deferredEntryChars ?? DEFERRED_ENTRY_CHARS
  }

  /** Restores the snapshot once; later calls return the same promise. Never rejects. */
  restore(): Promise<void> {
    if (!this.restoring) {
      const generation = this.generation
      this.restoring = this.run(() => this.load(generation)).finally(() => this.subscribe())
    }
    return this.restoring
  }

  /** Resolves once every entry is restored, the large ones included. Never rejects. */
  restoredFully(): Promise<void> {
    return this.restore().then(() => this.restoringLarge)
  }

  private async load(generation: number): Promise<void> {
    if (!this.store.available) return
    let snapshot
    const started = performance.now()
    try {
      snapshot = await this.store.readFirst()
    } catch (error) {
      // A database that does not answer is not an unreadable snapshot: keep it for next time.
      if (!(error instanceof SnapshotUnavailable)) await this.store.destroy()
      return
    }
    // Cleared while reading: the snapshot belongs to the member or workspace just left.
    if (!snapshot || generation !== this.generation) return
    const { meta, entries } = snapshot
    const expired =
      !meta || typeof meta.time !== 'number' || !meta.time || this.now() - meta.time > this.maxAgeMs
    if (expired || meta.tag !== this.tag) {
      await this.store.destroy()
      return
    }
    const readMs = performance.now() - started
    const now: StoredEntry[] = []
    // Large entries: those the stamp names are not even read yet; older snapshots name none.
    const later: StoredEntry[] = []
    for (const entry of entries) {
      const large = this.isLarge(entry)
      ;(large ? later : now).push(entry)
      if (large) this.large.set(entry.hash, entry.key)
    }
    for (const { hash, key } of snapshot.later) this.large.set(hash, key)
    const waiting = [...later.map((e) => ({ hash: e.hash, key: e.key })), ...snapshot.later]
    // The large entries' queries wait for their saved answers instead of loading.
    for (const { key } of waiting) this.client.setQueryDefaults(key, { enabled: false })
    const restored = this.parseEntries(now)
    this.restoreStats = { entries: restored.length, readMs, parseMs: performance.now() - started - readMs, deferred: waiting.length, deferredParseMs: 0 }
    this.hydrateEntries(restored, meta.time)
    if (waiting.length === 0) return
    this.restoringLarge = afterFirstScreen().then(async () => {
      const unread = generation === this.generation ? await this.store.readEntries(snapshot.later.map((l) => l.hash)).catch(() => []) : []
      const parsing = performance.now()
      const large = generation === this.generation ? this.parseEntries([...later, ...unread]) : []
      // Waiting is over either way: with the answer in, a stale one reloads as usual.
      for (const { key } of waiting) this.client.setQueryDefaults(key, {})
      // Cleared meanwhile: the entries belong to the member or workspace just left.
      if (generation !== this.generation) return
      if (this.restoreStats) this.restoreStats.deferredParseMs = performance.now() - parsing
      this.hydrateEntries(large, meta.time)
    })
  }

  private isLarge(entry: Pick<StoredEntry, 'json' | 'key'> | undefined): boolean {
    return typeof entry?.json === 'string' && entry.json.length > this.deferredEntryChars && Array.isArray(entry.key)
  }

  private stamp(): SnapshotMeta {
    return { time: this.now(), tag: this.tag, large: [...this.large].map(([hash, key]) => ({ hash, key })) }
  }

  /** Parses stored entries; an unreadable one is forgotten at the next write. */
  private parseEntries(entries: readonly StoredEntry[]): { entry: StoredEntry; data: unknown }[] {
    const restored: { entry: StoredEntry; data: unknown }[] = []
    for (const entry of entries) {
      const data = parseEntry(entry)
      if (data !== undefined) restored.push({ entry, data })
      else if (entry && typeof entry.hash === 'string') {
        this.written.set(entry.hash, UNREADABLE)
        this.dirty.add(entry.hash)
      }
    }
    return restored
  }

  /**
   * Puts restored answers into the cache. An entry answered meanwhile (set by a change, or
   * loaded) keeps the newer answer: hydrating never replaces newer data.
   */
  private hydrateEntries(restored: readonly { entry: StoredEntry; data: unknown }[], time: number): void {
    if (restored.length === 0) return
    hydrate(this.client, {
      mutations: [],
      queries: restored.map(({ entry, data }) => ({
        queryHash: entry.hash,
        queryKey: entry.key,
        dehydratedAt: time,
        state: {
          data,
          dataUpdatedAt: entry.updatedAt,
          dataUpdateCount: 1,
          error: null,
          errorUpdateCount: 0,
          errorUpdatedAt: 0,
          fetchFailureCount: 0,
          fetchFailureReason: null,
          fetchMeta: null,
          // Shown at once but always asked again: the window that saved it may have changed
          // it after its last save (a quit right after an edit).
          isInvalidated: true,
          status: 'success',
          fetchStatus: 'idle',
        },
      })),
    })
    for (const { entry, data } of restored) {
      // Answered meanwhile: the cache holds the newer value, which the next write stores.
      if (this.client.getQueryCache().get(entry.hash)?.state.data !== data) {
        this.dirty.add(entry.hash)
        if (this.unsubscribe) this.schedule()
        continue
      }
      this.written.set(entry.hash, data)
    }
  }

  private subscribe(): void {
    if (this.disposed || this.unsubscribe) return
    const cache = this.client.getQueryCache()
    // Entries that were loaded or set while the snapshot was being read.
    for (const query of cache.getAll()) {
      if (this.written.get(query.queryHash) !== query.state.data) this.dirty.add(query.queryHash)
    }
    this.unsubscribe = cache.subscribe((event) => {
      if (!changesStoredForm(event)) return
      this.dirty.add(event.query.queryHash)
      this.schedule()
    })
    if (this.dirty.size) this.schedule()
  }

  /**
   * Turns writing on or off. The choice of workspace does not survive a restart, so a
   * snapshot taken inside one would reopen its data in the personal space: while a
   * workspace is current the snapshot is kept empty (the switch clears it) and nothing is
   * written.
   */
  setPersisting(on: boolean): void {
    this.persisting = on
    if (on) {
      if (this.dirty.size) this.schedule()
    } else if (this.timer) {
      clearTimeout(this.timer)
      this.timer = null
    }
  }

  /** One write about a second after the first change; later changes ride along. */
  private schedule(): void {
    if (this.timer || this.disposed || !this.persisting) return
    this.timer = setTimeout(() => {
      this.timer = null
      void this.flush()
    }, this.writeDelayMs)
  }

  /** Writes the changed entries now, as they are at this moment. */
  flush(): Promise<void> {
    if (this.timer) {
      clearTimeout(this.timer)
      this.timer = null
    }
    if (!this.persisting) return this.chain.then(() => undefined)
    const hashes = [...this.dirty]
    this.dirty.clear()
    if (!hashes.length || !this.store.available) return this.chain.then(() => undefined)
    const cache = this.client.getQueryCache()
    const puts: (StoredEntry & { data: unknown })[] = []
    const deletes: string[] = []
    for (const hash of hashes) {
      const query = cache.get(hash)
      if (persistable(query)) {
        if (this.written.has(hash) && this.written.get(hash) === query.state.data) continue
        const stored = encode(query)
        if (stored !== null) {
          puts.push({ hash, key: query.queryKey, ...stored, updatedAt: query.state.dataUpdatedAt, data: query.state.data })
          continue
        }
      }
      // Gone, never loaded, or not expressible as JSON: not part of the snapshot.
      if (this.written.has(hash)) deletes.push(hash)
    }
    if (!puts.length && !deletes.length) return this.chain.then(() => undefined)
    const generation = this.generation
    return this.run(async () => {
      if (generation !== this.generation) return
      try {
        const large = new Map(this.large)
        for (const entry of puts) {
          if (this.isLarge(entry)) this.large.set(entry.hash, entry.key)
          else this.large.delete(entry.hash)
        }
        for (const hash of deletes) this.large.delete(hash)
        try {
          await this.store.write(
            puts.map(({ data: _data, ...entry }) => entry),
            deletes,
            this.stamp(),
          )
        } catch (error) {
          this.large = large
          throw error
        }
        for (const entry of puts) this.written.set(entry.hash, entry.data)
        for (const hash of deletes) this.written.delete(hash)
      } catch {
        // A failed write (storage full) is not retried on its own; its entries ride along
        // with the next write, so the snapshot catches up once there is room.
        for (const hash of hashes) this.dirty.add(hash)
      }
    })
  }

  /**
   * Clears the cache and the snapshot together (connect, sign-out, workspace switch), so
   * no data of another member or workspace survives in either. Waiting changes belong to
   * the member, not the workspace: a switch keeps them (each goes to the workspace it was
   * made in); connecting and signing out drop them.
   */
  clear(options: { keepWaitingChanges?: boolean } = {}): Promise<void> {
    this.generation++
    if (options.keepWaitingChanges) this.client.getQueryCache().clear()
    else this.client.clear()
    if (this.timer) {
      clearTimeout(this.timer)
      this.timer = null
    }
    this.dirty.clear()
    this.written.clear()
    this.large.clear()
    if (!this.store.available) return Promise.resolve()
    return this.run(async () => {
      try {
        await this.store.clear({ time: this.now(), tag: this.tag })
      } catch {
        await this.store.destroy()
      }
    })
  }

  dispose(): void {
    this.disposed = true
    this.unsubscribe?.()
    this.unsubscribe = null
    if (this.timer) clearTimeout(this.timer)
    this.timer = null
    this.store.close()
  }

  private run<T>(step: () => Promise<T>): Promise<void> {
    const next = this.chain.then(step, step).then(
      () => undefined,
      () => undefined,
    )
    this.chain = next
    return next
  }
}
