// The cache snapshot in IndexedDB: one record per query key, plus one record with the time
// the snapshot was taken and its version tag. Local storage is not used: it holds 5 MiB
// per origin in WebKit, which a library of a few thousand tracks with peaks outgrows.

import type { PackedPeaks } from './compactPeaks'

export const CACHE_DB_NAME = 'vaelo-desktop-cache'
const DB_VERSION = 1
const ENTRIES = 'entries'
const META = 'meta'
const META_KEY = 'snapshot'
/**
 * How long opening the database may take. In WebKitGTK an open now and then never answers
 * (no success, no error, no "blocked") on the load after another page of this origin had the
 * database open; the window must then start from the service instead of waiting for ever.
 */
export const OPEN_TIMEOUT_MS = 3000

/** The database did not answer: the snapshot is left as it is and the window starts without it. */
export class SnapshotUnavailable extends Error {
  constructor() {
    super('The saved cache did not answer.')
    this.name = 'SnapshotUnavailable'
  }
}

export interface StoredEntry {
  /** The query hash, the record's key. */
  hash: string
  key: readonly unknown[]
  /**
   * The value as JSON text. Reading back one long text and parsing it is several times
   * faster in WebKit and Chromium than the structured clone of a list of 50,000 tracks.
   */
  json: string
  /** The waveform peaks of a track list, left out of `json` (see `compactPeaks.ts`). */
  peaks?: PackedPeaks
  /** When the value was loaded. */
  updatedAt: number
}

export interface SnapshotMeta {
  time: number
  tag: string
  /** Entries too large to read before the first screen (see `readFirst`), with their keys. */
  large?: { hash: string; key: readonly unknown[] }[]
}

export interface Snapshot {
  meta: SnapshotMeta | null
  entries: StoredEntry[]
}

function requestDone<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result)
    request.onerror = () => reject(request.error)
  })
}

function transactionDone(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve()
    tx.onerror = () => reject(tx.error)
    tx.onabort = () => reject(tx.error ?? new Error('The cache transaction was aborted.'))
  })
}

export class SnapshotStore {
  private db: Promise<IDBDatabase> | null = null

  constructor(
    private readonly factory: IDBFactory | undefined = globalThis.indexedDB,
    readonly name: string = CACHE_DB_NAME,
    private readonly openTimeoutMs: number = OPEN_TIMEOUT_MS,
  ) {
    // The page going away lets go of the database, so the next page's open is not held up.
    if (factory && typeof window !== 'undefined' && typeof window.addEventListener === 'function') {
      window.addEventListener('pagehide', () => this.close())
    }
  }

  get available(): boolean {
    return Boolean(this.factory)
  }

  private open(): Promise<IDBDatabase> {
    if (!this.factory) return Promise.reject(new Error('IndexedDB is not available.'))
    if (!this.db) {
      const request = this.factory.open(this.name, DB_VERSION)
      request.onupgradeneeded = () => {
        const db = request.result
        if (!db.objectStoreNames.contains(ENTRIES)) db.createObjectStore(ENTRIES, { keyPath: 'hash' })
        if (!db.objectStoreNames.contains(META)) db.createObjectStore(META)
      }
      let timer: ReturnType<typeof setTimeout> | null = null
      let gaveUp = false
      const late = new Promise<never>((_, reject) => {
        timer = setTimeout(() => {
          gaveUp = true
          reject(new SnapshotUnavailable())
        }, this.openTimeoutMs)
      })
      const opened = requestDone(request).then((db) => {
        if (timer) clearTimeout(timer)
        // Answered after we gave up: this connection is nobody's.
        if (gaveUp) {
          db.close()
          throw new SnapshotUnavailable()
        }
        // Another window deleting or upgrading the database must not wait on us.
        db.onversionchange = () => {
          db.close()
          this.db = null
        }
        db.onclose = () => {
          this.db = null
        }
        return db
      })
      const stop = () => timer && clearTimeout(timer)
      opened.then(stop, stop)
      this.db = Promise.race([opened, late])
      this.db.catch(() => {
        this.db = null
      })
    }
    return this.db
  }

  /** Everything stored, or null when there is no snapshot yet. */
  async read(): Promise<Snapshot | null> {
    const db = await this.open()
    const tx = db.transaction([ENTRIES, META], 'readonly')
    const [meta, entries] = await Promise.all([
      requestDone(tx.objectStore(META).get(META_KEY)) as Promise<SnapshotMeta | undefined>,
      requestDone(tx.objectStore(ENTRIES).getAll()) as Promise<StoredEntry[]>,
    ])
    if (!meta && entries.length === 0) return null
    return { meta: meta ?? null, entries }
  }

  /**
   * The snapshot without the large entries its stamp names: those are read afterwards with
   * `readEntries`, so the first screen does not wait on a large library's text.
   */
  async readFirst(): Promise<(Snapshot & { later: { hash: string; key: readonly unknown[] }[] }) | null> {
    const db = await this.open()
    const tx = db.transaction([ENTRIES, META], 'readonly')
    const [meta, keys] = await Promise.all([
      requestDone(tx.objectStore(META).get(META_KEY)) as Promise<SnapshotMeta | undefined>,
      requestDone(tx.objectStore(ENTRIES).getAllKeys()),
    ])
    if (!meta && keys.length === 0) return null
    const named = new Map((Array.isArray(meta?.large) ? meta.large : []).filter((l) => l && typeof l.hash === 'string' && Array.isArray(l.key)).map((l) => [l.hash, l]))
    const later = keys.filter((k): k is string => typeof k === 'string' && named.has(k)).map((k) => named.get(k)!)
    const first = later.length ? await this.readEntries(keys.filter((k) => !(typeof k === 'string' && named.has(k))) as string[]) : await this.readAll(db)
    return { meta: meta ?? null, entries: first, later }
  }

  private async readAll(db: IDBDatabase): Promise<StoredEntry[]> {
    return (await requestDone(db.transaction(ENTRIES, 'readonly').objectStore(ENTRIES).getAll())) as StoredEntry[]
  }

  /** The entries stored under these hashes; missing ones are left out. */
  async readEntries(hashes: readonly string[]): Promise<StoredEntry[]> {
    if (hashes.length === 0) return []
    const db = await this.open()
    const store = db.transaction(ENTRIES, 'readonly').objectStore(ENTRIES)
    const found = await Promise.all(hashes.map((hash) => requestDone(store.get(hash)) as Promise<StoredEntry | undefined>))
    return found.filter((entry): entry is StoredEntry => entry !== undefined)
  }

  /**
   * Puts the changed entries, deletes the dropped ones and stamps the snapshot, in one
   * transaction: a failed write leaves the previous snapshot whole.
   */
  async write(puts: StoredEntry[], deletes: string[], meta: SnapshotMeta): Promise<void> {
    const db = await this.open()
    const tx = db.transaction([ENTRIES, META], 'readwrite')
    const done = transactionDone(tx)
    const entries = tx.objectStore(ENTRIES)
    for (const hash of deletes) entries.delete(hash)
    for (const entry of puts) entries.put(entry)
    tx.objectStore(META).put(meta, META_KEY)
    await done
  }

  /** Empties the snapshot and stamps it, so the next start restores nothing. */
  async clear(meta: SnapshotMeta): Promise<void> {
    const db = await this.open()
    const tx = db.transaction([ENTRIES, META], 'readwrite')
    const done = transactionDone(tx)
    tx.objectStore(ENTRIES).clear()
    tx.objectStore(META).put(meta, META_KEY)
    await done
  }

  /** Deletes the whole database (an outdated or unreadable snapshot). */
  async destroy(): Promise<void> {
    if (!this.factory) return
    const db = this.db
    this.db = null
    if (db) await db.then((d) => d.close()).catch(() => undefined)
    await new Promise<void>((resolve) => {
      const request = this.factory!.deleteDatabase(this.name)
      request.onsuccess = () => resolve()
      request.onerror = () => resolve()
      request.onblocked = () => resolve()
    })
  }

  close(): void {
    const db = this.db
    this.db = null
    db?.then((d) => d.close()).catch(() => undefined)
  }
}
