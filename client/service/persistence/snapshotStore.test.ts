import { QueryClient } from '@tanstack/react-query'
import { describe, expect, it } from 'vitest'
import { CachePersister } from './cachePersister'
import { SnapshotStore, SnapshotUnavailable } from './snapshotStore'

/** A database whose open never answers, as WebKitGTK's now and then does on a new load. */
function silentFactory() {
  const deletes: string[] = []
  const factory = {
    open: () => ({}) as IDBOpenDBRequest,
    deleteDatabase: (name: string) => {
      deletes.push(name)
      return {} as IDBOpenDBRequest
    },
  } as unknown as IDBFactory
  return { factory, deletes }
}

describe('the snapshot database', () => {
  it('gives up on an open that never answers, and the window starts without the snapshot, which is kept', async () => {
    const { factory, deletes } = silentFactory()
    const store = new SnapshotStore(factory, 'vaelo-test', 50)
    await expect(store.readFirst()).rejects.toBeInstanceOf(SnapshotUnavailable)
    const persister = new CachePersister(new QueryClient(), { store })
    await expect(persister.restore()).resolves.toBeUndefined()
    expect(deletes).toEqual([])
    persister.dispose()
  })
})
