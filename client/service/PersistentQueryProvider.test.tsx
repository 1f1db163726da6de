// @vitest-environment jsdom
import 'fake-indexeddb/auto'
import { act, render, screen } from '@testing-library/react'
import { onlineManager, useQuery } from '@tanstack/react-query'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { configureClient } from './config'
import { runApiMutation } from './mutations'
import { PersistentQueryProvider } from './PersistentQueryProvider'
import { CachePersister } from './persistence/cachePersister'
import { SnapshotStore } from './persistence/snapshotStore'
import { clearQueryCache, createQueryClient, getCachePersister } from './queryClient'
import { queries } from './queryKeys'

function Library() {
  const tracks = useQuery(queries.tracks())
  return <p>{tracks.data ? tracks.data.map((t) => t.title).join(',') : 'nothing'}</p>
}

afterEach(() => {
  onlineManager.setOnline(true)
  vi.unstubAllGlobals()
})

describe('PersistentQueryProvider', () => {
  it('shows the snapshot before any load, then reloads the stale list and sends waiting changes', async () => {
    // An earlier window left the library in the snapshot two minutes ago.
    const earlier = createQueryClient()
    const writer = new CachePersister(earlier, { store: new SnapshotStore() })
    await writer.restore()
    earlier.setQueryData(['tracks'], [{ id: 't1', title: 'Cached' }], { updatedAt: Date.now() - 120_000 })
    await writer.flush()
    writer.dispose()

    const fetches: string[] = []
    configureClient({ baseUrl: 'https://svc.test', getToken: () => 'k' })
    vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
      fetches.push(`${init.method} ${url}`)
      if (init.method === 'PATCH') return Response.json({ track: { id: 't1', title: 'Edited' } })
      return Response.json({ tracks: [{ id: 't1', title: 'Fresh' }] })
    })

    const client = createQueryClient()
    // A change made offline before the window finished restoring.
    onlineManager.setOnline(false)
    const change = runApiMutation('updateTrack', ['t1', { title: 'Edited' }], {}, client)
    render(
      <PersistentQueryProvider client={client}>
        <Library />
      </PersistentQueryProvider>,
    )
    expect(screen.getByText('nothing')).toBeTruthy()
    expect(fetches).toEqual([])
    await screen.findByText('Cached')
    await act(async () => onlineManager.setOnline(true))
    await expect(change).resolves.toMatchObject({ title: 'Edited' })
    await screen.findByText('Fresh')
    expect(fetches).toContain('PATCH https://svc.test/api/tracks/t1')
    expect(fetches).toContain('GET https://svc.test/api/tracks')

    await act(() => clearQueryCache(client))
    expect(client.getQueryData(['tracks'])).toBeUndefined()
    expect((await getCachePersister(client).store.read())?.entries ?? []).toEqual([])
  })
})
