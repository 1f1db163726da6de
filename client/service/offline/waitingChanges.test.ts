import { onlineManager, type QueryClient } from '@tanstack/react-query'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { configureClient, setWorkspaceHeader } from '../config'
import { runApiMutation, sendChange } from '../mutations'
import { createQueryClient } from '../queryClient'
import { CachePersister } from '../persistence/cachePersister'
import { SnapshotStore } from '../persistence/snapshotStore'
import { MemoryStorage } from './memoryCaches'
import { parseStoredChanges, WAITING_CHANGES_KEY, WaitingChanges } from './waitingChanges'

interface Sent {
  line: string
  workspace: string | null
  key: string | null
  body: unknown
}

let storage: MemoryStorage
let sent: Sent[]
let gate: Promise<void> | null
let clients: QueryClient[]

beforeEach(() => {
  storage = new MemoryStorage()
  sent = []
  gate = null
  clients = []
  configureClient({ baseUrl: 'https://svc.test', getToken: () => 'k' })
  setWorkspaceHeader(null)
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    const headers = init.headers as Record<string, string>
    const body = init.body ? JSON.parse(String(init.body)) : undefined
    sent.push({
      line: `${init.method} ${new URL(url).pathname}`,
      workspace: headers['x-vaelo-workspace'] ?? null,
      key: headers['Idempotency-Key'] ?? null,
      body,
    })
    if (gate) await gate
    const id = new URL(url).pathname.split('/').pop()
    return new Response(JSON.stringify({ track: { id, ...body }, vaelo: { id: 'v1', ...body } }), { status: 200 })
  })
  onlineManager.setOnline(false)
})

afterEach(() => {
  for (const c of clients) {
    c.unmount()
    c.clear()
  }
  onlineManager.setOnline(true)
  vi.unstubAllGlobals()
})

/** A window: its cache with the program's change queue and its waiting changes. */
function openWindow(now = Date.now) {
  const client = createQueryClient()
  client.mount()
  clients.push(client)
  const changes = new WaitingChanges(client, { storage: () => storage.asStorage(), now })
  changes.start()
  return { client, changes }
}

/** A killed page: nothing of it runs any more. */
function quit(w: ReturnType<typeof openWindow>) {
  w.changes.stop()
  w.client.unmount()
  w.client.getMutationCache().clear()
}

const stored = () => parseStoredChanges(storage.getItem(WAITING_CHANGES_KEY), Date.now())
const settle = () => new Promise((ok) => setTimeout(ok, 20))

describe('waiting changes', () => {
  it('are kept at once, come back after a restart, and replay edits to one record in order', async () => {
    const a = openWindow()
    void runApiMutation('updateTrack', ['t1', { title: 'A' }], undefined, a.client).catch(() => {})
    void runApiMutation('updateTrack', ['t1', { title: 'B' }], undefined, a.client).catch(() => {})
    void runApiMutation('updateVaelo', ['v1', { name: 'Set' }], undefined, a.client).catch(() => {})
    await settle()
    expect(a.changes.count()).toBe(3)
    expect(stored().map((c) => [c.name, c.args])).toEqual([
      ['updateTrack', ['t1', { title: 'A' }]],
      ['updateTrack', ['t1', { title: 'B' }]],
      ['updateVaelo', ['v1', { name: 'Set' }]],
    ])
    expect(sent).toEqual([])

    // Quit: the window goes without a word. A new one brings the changes back.
    quit(a)
    const b = openWindow()
    expect(b.changes.restore()).toBe(3)
    expect(b.changes.count()).toBe(3)

    let open!: () => void
    gate = new Promise((ok) => (open = ok))
    onlineManager.setOnline(true)
    await settle()
    // The first edit of t1 and the vaelo edit go out together; the second edit of t1 waits.
    expect(sent.map((s) => s.line).sort()).toEqual(['PATCH /api/tracks/t1', 'PATCH /api/vaelos/v1'])
    expect(b.changes.count()).toBe(3)
    open()
    gate = null
    await vi.waitFor(() => expect(b.changes.count()).toBe(0))
    expect(sent.filter((s) => s.line === 'PATCH /api/tracks/t1').map((s) => s.body)).toEqual([{ title: 'A' }, { title: 'B' }])
    // Each ran its own cache effect.
    expect(b.client.getQueryData(['track', 't1'])).toEqual({ id: 't1', title: 'B' })
    expect(storage.getItem(WAITING_CHANGES_KEY)).toBeNull()
  })

  it('let the screen that sent them move on once they wait; a refusal after waiting is kept to be shown', async () => {
    const a = openWindow()
    // Offline: settles as queued at once, and still goes out later with its effect.
    await expect(sendChange('updateTrack', ['t1', { title: 'A' }], { label: 'Details of “One”' }, a.client)).resolves.toEqual({ queued: true })
    expect(stored()[0].label).toBe('Details of “One”')
    onlineManager.setOnline(true)
    await vi.waitFor(() => expect(a.changes.count()).toBe(0))
    expect(a.client.getQueryData(['track', 't1'])).toEqual({ id: 't1', title: 'A' })
    // Online: settles with the answer.
    await expect(sendChange('updateTrack', ['t2', { title: 'B' }], {}, a.client)).resolves.toEqual({ queued: false, result: { id: 't2', title: 'B' } })

    // A change that waited and is then refused is not dropped silently.
    onlineManager.setOnline(false)
    vi.stubGlobal('fetch', async () => new Response(JSON.stringify({ error: 'Vaelo not found' }), { status: 404 }))
    await sendChange('updateVaelo', ['gone', { name: 'X' }], { label: 'Renaming “Gone”' }, a.client)
    onlineManager.setOnline(true)
    await vi.waitFor(() => expect(a.changes.failures()).toHaveLength(1))
    expect(a.changes.failures()[0]).toMatchObject({ label: 'Renaming “Gone”', message: 'Vaelo not found' })
    a.changes.dismissFailure(a.changes.failures()[0].id)
    expect(a.changes.failures()).toEqual([])
  })

  it('go to the workspace they were made in, with the same idempotency key on every send', async () => {
    const a = openWindow()
    setWorkspaceHeader('ws_1')
    void runApiMutation('createVaelo', [{ name: 'Team set' }], undefined, a.client).catch(() => {})
    void runApiMutation('updateTrack', ['t1', { title: 'A' }], undefined, a.client).catch(() => {})
    await settle()
    const key = stored()[0].stamp.idempotencyKey
    expect(key).toMatch(/[0-9a-f-]{32,}/)
    expect(stored()[1].stamp.idempotencyKey).toBeUndefined()

    // Switching workspace clears queries, not changes.
    setWorkspaceHeader(null)
    const persister = new CachePersister(a.client, { store: new SnapshotStore(undefined) })
    await persister.clear({ keepWaitingChanges: true })
    expect(a.changes.count()).toBe(2)

    quit(a)
    const b = openWindow()
    b.changes.restore()
    onlineManager.setOnline(true)
    await vi.waitFor(() => expect(sent).toHaveLength(2))
    expect(sent.map(({ line, workspace, key: k }) => [line, workspace, k])).toEqual([
      ['POST /api/vaelos', 'ws_1', key],
      ['PATCH /api/tracks/t1', 'ws_1', null],
    ])
  })

  it('are dropped on connect and sign-out', async () => {
    const a = openWindow()
    void runApiMutation('updateTrack', ['t1', { title: 'A' }], undefined, a.client).catch(() => {})
    await settle()
    await new CachePersister(a.client, { store: new SnapshotStore(undefined) }).clear()
    expect(storage.getItem(WAITING_CHANGES_KEY)).toBeNull()
    expect(a.changes.count()).toBe(0)
  })

  it('keep no play reports, no changes with files, nothing older than seven days', async () => {
    const a = openWindow()
    const file = new Blob(['x'])
    void runApiMutation('recordPlay', ['t1'], undefined, a.client).catch(() => {})
    void runApiMutation('sendMessage', [{ body: 'hi' }, [file as File]], undefined, a.client).catch(() => {})
    void runApiMutation('updateTrack', ['t1', { title: 'A' }], undefined, a.client).catch(() => {})
    await settle()
    expect(stored().map((c) => c.name)).toEqual(['updateTrack'])

    const later = Date.now() + 8 * 24 * 60 * 60 * 1000
    expect(parseStoredChanges(storage.getItem(WAITING_CHANGES_KEY), later)).toEqual([])
    expect(openWindow(() => later).changes.restore()).toBe(0)
    expect(storage.getItem(WAITING_CHANGES_KEY)).toBeNull()
  })

  it.each([
    ['not JSON', '{'],
    ['no list', '{"changes":3}'],
    ['unknown operation and missing stamp', '{"changes":[{"id":"1","name":"nope","args":[],"stamp":{"createdAt":1}},{"id":"2","name":"updateTrack","args":["t"]}]}'],
  ])('read a record that is %s as empty', (_n, text) => {
    expect(parseStoredChanges(text, Date.now())).toEqual([])
  })
})
