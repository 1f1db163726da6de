import { onlineManager, QueryObserver } from '@tanstack/react-query'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { configureClient } from './config'
import { createQueryClient, syncOnlineFlag } from './queryClient'
import { queries } from './queryKeys'

let fetches: string[]
let failing: boolean

beforeEach(() => {
  fetches = []
  failing = false
  configureClient({ baseUrl: 'https://svc.test', getToken: () => 'k' })
  vi.stubGlobal('fetch', async (url: string) => {
    fetches.push(url)
    if (url.endsWith('/api/tracks/gone')) return new Response('{"error":"Track not found"}', { status: 404 })
    if (failing) return new Response('{"error":"Down"}', { status: 503 })
    return Response.json({ tracks: [], track: { id: 'x' } })
  })
})

afterEach(() => {
  onlineManager.setOnline(true)
  vi.unstubAllGlobals()
})

describe('query defaults', () => {
  it.each([
    ['track', queries.track('')],
    ['vaelo', queries.vaelo(undefined)],
    ['conversation', queries.conversation(null)],
    ['profile', queries.profile('')],
  ])('a keyed %s query with an empty parameter makes no request', async (_name, options) => {
    const client = createQueryClient()
    const stop = new QueryObserver(client, options as never).subscribe(() => {})
    await new Promise((r) => setTimeout(r, 20))
    expect(fetches).toEqual([])
    stop()
  })

  it('keeps features fresh for 5 minutes and other entries for 1', () => {
    const client = createQueryClient()
    const twoMinutesAgo = Date.now() - 2 * 60_000
    client.setQueryData(queries.features().queryKey, {}, { updatedAt: twoMinutesAgo })
    client.setQueryData(queries.tracks().queryKey, [], { updatedAt: twoMinutesAgo })
    const isStale = (options: object) => new QueryObserver(client, options as never).getCurrentResult().isStale
    expect(isStale(queries.features())).toBe(false)
    expect(isStale(queries.tracks())).toBe(true)
  })

  it('retries a failed load once, a second later, then keeps the last value', async () => {
    const client = createQueryClient()
    client.setQueryData(['tracks'], [{ id: 'old' }], { updatedAt: 1 })
    failing = true
    const started = Date.now()
    const result = await new Promise<{ status: string; data: unknown }>((resolve) => {
      const observer = new QueryObserver(client, queries.tracks())
      const stop = observer.subscribe((r) => {
        if (r.status === 'error') {
          stop()
          resolve(r)
        }
      })
    })
    expect(fetches).toHaveLength(2)
    expect(Date.now() - started).toBeGreaterThanOrEqual(950)
    expect(result.data).toEqual([{ id: 'old' }])
  })

  it('does not retry a missing record', async () => {
    const client = createQueryClient()
    const error = await new Promise<unknown>((resolve) => {
      const stop = new QueryObserver(client, queries.track('gone')).subscribe((r) => {
        if (r.status === 'error') {
          stop()
          resolve(r.error)
        }
      })
    })
    expect(fetches).toEqual(['https://svc.test/api/tracks/gone'])
    expect(error).toMatchObject({ status: 404, message: 'Track not found' })
  })

  it('starts offline when the web view says so, and loads once the connection returns', async () => {
    vi.stubGlobal('navigator', { onLine: false })
    syncOnlineFlag()
    const client = createQueryClient()
    client.mount()
    const observer = new QueryObserver(client, queries.tracks())
    const stop = observer.subscribe(() => {})
    await new Promise((r) => setTimeout(r, 20))
    expect(fetches).toEqual([])
    expect(observer.getCurrentResult().fetchStatus).toBe('paused')
    onlineManager.setOnline(true)
    await vi.waitFor(() => expect(fetches).toHaveLength(1))
    stop()
    client.unmount()
  })
})
