// Keeps queued entries in step with the catalogue: a rename, a new artist or cover shows in
// the player at once, and a deleted track is skipped instead of failing when its turn comes.
import type { QueryClient } from '@tanstack/react-query'
import type { Track } from '../../service'
import type { PlayerStore } from '../playerStore'

const isTrack = (value: unknown): value is Track =>
  typeof value === 'object' && value !== null && typeof (value as Track).id === 'string'

/** Watches the cache's track entries and the member's deletes; returns the way to stop. */
export function watchCatalogue(client: QueryClient, store: PlayerStore): () => void {
  const stopQueries = client.getQueryCache().subscribe((event) => {
    if (event.type !== 'updated' || event.action.type !== 'success') return
    const [name] = event.query.queryKey as readonly unknown[]
    if (name !== 'tracks' && name !== 'track') return
    if (store.getState().queue.length === 0) return
    const data: unknown = event.query.state.data
    const list = Array.isArray(data) ? data : [data]
    const changed = new Map<string, Track>()
    for (const t of list) if (isTrack(t)) changed.set(t.id, t)
    store.getState().refreshItems(changed)
  })
  const stopMutations = client.getMutationCache().subscribe((event) => {
    if (event.type !== 'updated' || event.action.type !== 'success') return
    const key = event.mutation.options.mutationKey as readonly unknown[] | undefined
    if (key?.[0] !== 'deleteTrack') return
    const id = (event.mutation.state.variables as readonly unknown[] | undefined)?.[0]
    if (typeof id === 'string') store.getState().refreshItems(new Map(), new Set([id]))
  })
  return () => {
    stopQueries()
    stopMutations()
  }
}
