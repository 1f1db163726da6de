import { IDBFactory } from 'fake-indexeddb'
import { QueryObserver, type QueryClient } from '@tanstack/react-query'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createQueryClient } from '../queryClient'
import { CachePersister } from './cachePersister'
import { SnapshotStore } from './snapshotStore'

const DAY = 24 * 60 * 60 * 1000

let factory: IDBFactory
let opened: CachePersister[]

beforeEach(() => {
  factory = new IDBFactory()
  opened = []
})

afterEach(() => {
  for (const p of opened) {
    p.dispose()
    p.client.clear()
  }
})

/** A window: its own client and persister over the shared (fake) IndexedDB. */
function openWindow(options: { now?: () => number; writeDelayMs?: number; tag?: string; deferredEntryChars?: number } = {}) {
  const client = createQueryClient()
  const store = new SnapshotStore(factory)
  const persister = new CachePersister(client, { store, writeDelayMs: 10, ...options })
  opened.push(persister)
  return { client, store, persister, dispose: () => persister.dispose() }
}

async function storedHashes(): Promise<string[]> {
  const snapshot = await new SnapshotStore(factory).read()
  return (snapshot?.entries ?? []).map((e) => e.hash).sort()
}

function failLoad(client: QueryClient, key: string[]) {
  return client
    .fetchQuery({ queryKey: key, queryFn: () => Promise.reject(new Error('offline')), retry: false, staleTime: 0 })
    .catch(() => undefined)
}

describe('cache snapshot', () => {
  it('restores entries into a new window, keeping an entry that is already newer in memory', async () => {
    const a = openWindow()
    await a.persister.restore()
    a.client.setQueryData(['me'], { id: 'u1', username: 'kim' })
    const tracks = [
      { id: 't1', title: 'Añejo ✓', peaks: [0.5, 0.0625, 0.123] },
      { id: 't2', title: 'No peaks' },
      { id: 't3', title: 'Fine peaks', peaks: [0.123456789] },
    ]
    a.client.setQueryData(['tracks'], tracks)
    await a.persister.flush()

    const b = openWindow()
    const newer = Date.now() + 60_000
    b.client.setQueryData(['me'], { id: 'u1', username: 'newer' }, { updatedAt: newer })
    await b.persister.restore()
    expect(b.client.getQueryData(['tracks'])).toEqual(tracks)
    expect(b.client.getQueryData(['me'])).toEqual({ id: 'u1', username: 'newer' })
  })

  it('restores a large entry just after the first screen, and its query waits for it instead of loading', async () => {
    const a = openWindow({ deferredEntryChars: 200 })
    await a.persister.restore()
    const library = Array.from({ length: 50 }, (_, i) => ({ id: `t${i}`, title: `Take ${i}` }))
    a.client.setQueryData(['me'], { id: 'u1' }, { updatedAt: Date.now() - DAY })
    a.client.setQueryData(['tracks'], library, { updatedAt: Date.now() - DAY })
    await a.persister.flush()
    // The stamp names the library, so the next start reads it only after its first screen.
    const first = await new SnapshotStore(factory).readFirst()
    expect(first?.entries.map((e) => e.hash)).toEqual(['["me"]'])
    expect(first?.later).toEqual([{ hash: '["tracks"]', key: ['tracks'] }])

    const b = openWindow({ deferredEntryChars: 200 })
    await b.persister.restore()
    expect(b.client.getQueryData(['me'])).toEqual({ id: 'u1' })
    expect(b.client.getQueryData(['tracks'])).toBeUndefined()
    const load = vi.fn(async () => [{ id: 'fresh' }])
    const list = new QueryObserver(b.client, { queryKey: ['tracks'], queryFn: load })
    const seen: unknown[] = []
    const stop = list.subscribe((r) => seen.push(r.data))
    expect(load).not.toHaveBeenCalled()

    await b.persister.restoredFully()
    expect(b.persister.restoreStats).toMatchObject({ entries: 1, deferred: 1 })
    expect(seen[0]).toEqual(library)
    // Stale, so it reloads as usual once restored (a screen passes its options again on render).
    list.setOptions({ queryKey: ['tracks'], queryFn: load })
    await vi.waitFor(() => expect(b.client.getQueryData(['tracks'])).toEqual([{ id: 'fresh' }]))
    expect(load).toHaveBeenCalledTimes(1)
    stop()
  })

  it('keeps the last good answer of an entry whose reloads fail, over several starts, and never stores a failure', async () => {
    const a = openWindow()
    await a.persister.restore()
    a.client.setQueryData(['tracks'], [{ id: 't1' }])
    await a.persister.flush()
    a.dispose()

    // Two starts without the service: every reload fails.
    for (let start = 0; start < 2; start++) {
      const w = openWindow()
      await w.persister.restore()
      await failLoad(w.client, ['tracks'])
      await failLoad(w.client, ['profile', 'never-loaded'])
      expect(w.client.getQueryState(['tracks'])?.status).toBe('error')
      await w.persister.flush()
      w.dispose()
    }

    const c = openWindow()
    await c.persister.restore()
    expect(c.client.getQueryData(['tracks'])).toEqual([{ id: 't1' }])
    expect(c.client.getQueryState(['tracks'])?.status).toBe('success')
    expect(await storedHashes()).toEqual(['["tracks"]'])
  })

  it.each([
    ['6 days old', 6 * DAY, '', true],
    ['8 days old', 8 * DAY, '', false],
    ['of another version', 0, 'v2', false],
  ])('a snapshot %s is %s', async (_name, age, tag, restored) => {
    const written = Date.now() - age
    const a = openWindow({ now: () => written, tag })
    await a.persister.restore()
    a.client.setQueryData(['tracks'], [{ id: 't1' }])
    await a.persister.flush()

    const b = openWindow()
    await b.persister.restore()
    expect(b.client.getQueryData(['tracks']) !== undefined).toBe(restored)
    expect(await storedHashes()).toEqual(restored ? ['["tracks"]'] : [])
  })

  it('deletes a snapshot it cannot read and starts empty', async () => {
    // A database of the same name without the expected stores.
    await new Promise<void>((resolve) => {
      const request = factory.open('vaelo-desktop-cache', 1)
      request.onsuccess = () => {
        request.result.close()
        resolve()
      }
    })
    const w = openWindow()
    await w.persister.restore()
    expect(w.client.getQueryCache().getAll()).toEqual([])
    w.client.setQueryData(['me'], { id: 'u' })
    await w.persister.flush()
    expect(await storedHashes()).toEqual(['["me"]'])
  })

  it('writes once, about a second after the first of two quick changes', async () => {
    const w = openWindow({ writeDelayMs: 1000 })
    await w.persister.restore()
    const write = vi.spyOn(w.store, 'write')
    const first = Date.now()
    w.client.setQueryData(['me'], { id: 'u' })
    await new Promise((r) => setTimeout(r, 200))
    w.client.setQueryData(['tags'], [])
    await vi.waitFor(() => expect(write).toHaveBeenCalledTimes(1), { timeout: 2000 })
    expect(Date.now() - first).toBeGreaterThanOrEqual(950)
    expect(write.mock.calls[0][0].map((e) => e.hash).sort()).toEqual(['["me"]', '["tags"]'])
    await new Promise((r) => setTimeout(r, 100))
    expect(write).toHaveBeenCalledTimes(1)
  })

  it('rewrites only the entries that changed, and deletes dropped ones', async () => {
    const w = openWindow()
    await w.persister.restore()
    w.client.setQueryData(['tracks'], Array.from({ length: 500 }, (_, i) => ({ id: `t${i}` })))
    w.client.setQueryData(['conversations'], [])
    await w.persister.flush()
    const write = vi.spyOn(w.store, 'write')

    // A reload of the library brings an equal answer; a polled conversation list changes.
    w.client.setQueryData(['tracks'], Array.from({ length: 500 }, (_, i) => ({ id: `t${i}` })))
    w.client.setQueryData(['conversations'], [{ id: 'c1' }])
    // Observers coming and going change nothing that is stored.
    new QueryObserver(w.client, { queryKey: ['tracks'], enabled: false }).subscribe(() => {})()
    await w.persister.flush()
    expect(write).toHaveBeenCalledTimes(1)
    expect(write.mock.calls[0][0].map((e) => e.hash)).toEqual(['["conversations"]'])

    w.client.removeQueries({ queryKey: ['conversations'] })
    await w.persister.flush()
    expect(write.mock.calls[1][1]).toEqual(['["conversations"]'])
    expect(await storedHashes()).toEqual(['["tracks"]'])
  })

  it('keeps entries of a failed write for the next one', async () => {
    const w = openWindow()
    await w.persister.restore()
    const write = vi.spyOn(w.store, 'write').mockRejectedValueOnce(new DOMException('full', 'QuotaExceededError'))
    w.client.setQueryData(['tracks'], [{ id: 't1' }])
    await w.persister.flush()
    w.client.setQueryData(['me'], { id: 'u' })
    await w.persister.flush()
    expect(write.mock.calls[1][0].map((e) => e.hash).sort()).toEqual(['["me"]', '["tracks"]'])
    expect(await storedHashes()).toEqual(['["me"]', '["tracks"]'])
  })

  it('clears cache and snapshot together, also while a write is pending or the restore runs', async () => {
    const a = openWindow()
    await a.persister.restore()
    a.client.setQueryData(['tracks'], [{ id: 't1' }])
    await a.persister.flush()
    a.client.setQueryData(['me'], { id: 'u1' })
    await a.persister.clear()
    await a.persister.flush()
    expect(a.client.getQueryCache().getAll()).toEqual([])
    expect(await storedHashes()).toEqual([])

    a.client.setQueryData(['me'], { id: 'u2' })
    await a.persister.flush()
    const b = openWindow()
    const restoring = b.persister.restore()
    const cleared = b.persister.clear()
    await Promise.all([restoring, cleared])
    expect(b.client.getQueryData(['me'])).toBeUndefined()
    expect(await storedHashes()).toEqual([])
  })

  it('keeps nothing while writing is off and catches up once it is back on', async () => {
    const a = openWindow()
    await a.persister.restore()
    a.persister.setPersisting(false)
    a.client.setQueryData(['tracks'], [{ id: 'w1', title: 'Workspace demo' }])
    await a.persister.flush()
    await new Promise((r) => setTimeout(r, 30))
    expect(await storedHashes()).toEqual([])

    a.persister.setPersisting(true)
    await new Promise((r) => setTimeout(r, 30))
    await a.persister.flush()
    expect(await storedHashes()).toEqual([JSON.stringify(['tracks'])])
  })
})
