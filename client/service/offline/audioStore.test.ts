import { beforeEach, describe, expect, it } from 'vitest'
import { AUDIO_INDEX_KEY, AUDIO_PINNED_KEY } from './audioLists'
import { AUDIO_CACHE_NAME, AudioStore, storedAudioKey, type AudioStoreDeps } from './audioStore'
import { MemoryCaches, MemoryStorage } from './memoryCaches'

const url = (id: string, file = id) => `http://svc/api/media/${file}.wav?exp=1&sig=${Math.random()}`

let caches: MemoryCaches
let storage: MemoryStorage
let online: boolean
let fetched: string[]
let status: number
let revoked: string[]
let made: number

beforeEach(() => {
  caches = new MemoryCaches()
  storage = new MemoryStorage()
  online = true
  fetched = []
  status = 200
  revoked = []
  made = 0
})

function store(deps: Partial<AudioStoreDeps> = {}) {
  return new AudioStore({
    caches: caches.asCacheStorage(),
    storage: () => storage.asStorage(),
    isOnline: () => online,
    fetch: async (u) => {
      fetched.push(u)
      return new Response(status === 200 ? `audio of ${new URL(u).pathname}` : 'no', {
        status,
        headers: { 'Content-Type': 'audio/wav' },
      })
    },
    createObjectURL: () => `blob:${++made}`,
    revokeObjectURL: (u) => revoked.push(u),
    ...deps,
  })
}

const stored = async (id: string) => {
  const response = await (await caches.open(AUDIO_CACHE_NAME)).match(storedAudioKey(id))
  return response ? { type: response.headers.get('Content-Type'), text: await response.text() } : null
}
const list = (key: string) => JSON.parse(storage.getItem(key) ?? '[]')

describe('resolving audio for the player', () => {
  it('stores what it plays, then plays the copy offline; an unstored track offline is null', async () => {
    const s = store()
    expect(await s.resolveAudioSrc('t1', url('t1'))).toBe('blob:1')
    expect(await stored('t1')).toEqual({ type: 'audio/wav', text: 'audio of /api/media/t1.wav' })
    expect(s.has('t1')).toBe(true)
    online = false
    expect(await s.resolveAudioSrc('t1', url('t1'))).toBe('blob:2')
    expect(await s.resolveAudioSrc('t2', url('t2'))).toBeNull()
    expect(await s.resolveAudioSrc('t3', null)).toBeNull()
    expect(fetched).toHaveLength(1)
  })

  it.each([
    ['a refused answer', { status: 503 }],
    ['a full disk', { full: true }],
  ])('after %s plays the plain address and stores nothing', async (_n, c: { status?: number; full?: boolean }) => {
    const s = store()
    if (c.status) status = c.status
    if (c.full) (await caches.open(AUDIO_CACHE_NAME)).failPuts = true
    const address = url('t1')
    expect(await s.resolveAudioSrc('t1', address)).toBe(address)
    expect(s.has('t1')).toBe(false)
    expect(await stored('t1')).toBeNull()
  })

  it('without Cache Storage hands back the address unchanged', async () => {
    const s = store({ caches: null })
    expect(await s.resolveAudioSrc('t1', 'http://svc/a')).toBe('http://svc/a')
    await expect(s.download('t1', 'http://svc/a')).rejects.toThrow('Offline storage is unavailable here.')
    storage.setItem(AUDIO_INDEX_KEY, '["t1"]')
    storage.setItem(AUDIO_PINNED_KEY, '["t1"]')
    const fresh = store({ caches: null })
    expect(fresh.has('t1')).toBe(true)
    await fresh.remove('t1')
    expect([list(AUDIO_INDEX_KEY), list(AUDIO_PINNED_KEY)]).toEqual([[], []])
  })

  it('keeps the unpinned play cache at its bound and never evicts a pinned track', async () => {
    const s = store({ playCacheLimit: 3 })
    await s.download('p', url('p'))
    for (const id of ['a', 'b', 'c', 'd']) await s.resolveAudioSrc(id, url(id))
    expect(list(AUDIO_INDEX_KEY)).toEqual(['p', 'b', 'c', 'd'])
    expect(await stored('a')).toBeNull()
    expect(await stored('p')).not.toBeNull()
  })

  it('keeps six object addresses live, revoking the first made, and frees what the player releases', async () => {
    const s = store()
    for (let i = 0; i < 7; i++) await s.resolveAudioSrc('t1', url('t1'))
    expect(revoked).toEqual(['blob:1'])
    s.releaseAudioSrc('blob:7')
    s.releaseAudioSrc('blob:7')
    s.releaseAudioSrc('http://svc/not-ours')
    expect(revoked).toEqual(['blob:1', 'blob:7'])
  })

  it('fetches a copy again when the file behind the track changed, keeping its pin', async () => {
    const s = store()
    await s.download('t1', url('t1', 'v1'))
    expect(await s.resolveAudioSrc('t1', url('t1', 'v2'))).toBe('blob:1')
    expect(await stored('t1')).toMatchObject({ text: 'audio of /api/media/v2.wav' })
    expect(s.isPinned('t1')).toBe(true)
    // Offline, the older copy still plays.
    online = false
    expect(await s.refresh('t1', url('t1', 'v3'))).toBe(false)
    expect(await s.resolveAudioSrc('t1', url('t1', 'v3'))).toBe('blob:2')
    expect(fetched).toHaveLength(2)
  })
})

describe('stored copies for exports', () => {
  it('hands out the current copy without fetching; online a swapped file is not handed out, offline it is', async () => {
    const s = store()
    expect(await s.storedCopy('t1', url('t1', 'v1'))).toBeNull()
    await s.download('t1', url('t1', 'v1'))
    const copy = await s.storedCopy('t1', url('t1', 'v1'))
    expect(copy && (await copy.text())).toBe('audio of /api/media/v1.wav')
    expect(await s.storedCopy('t1', url('t1', 'v2'))).toBeNull()
    online = false
    expect(await (await s.storedCopy('t1', url('t1', 'v2')))?.text()).toBe('audio of /api/media/v1.wav')
    expect(fetched).toHaveLength(1)
    expect(await store({ caches: null }).storedCopy('t1', url('t1', 'v1'))).toBeNull()
  })
})

describe('copies made ready before a play', () => {
  it('answers a ready copy at once, once, and only for a stored track', async () => {
    const s = store()
    await s.resolveAudioSrc('t1', url('t1'))
    await s.prepareAudioSrc('t1', url('t1'))
    await s.prepareAudioSrc('t2', url('t2'))
    expect(fetched).toHaveLength(1)
    expect(s.takeAudioSrc('t1', url('t1'))).toBe('blob:2')
    expect(s.takeAudioSrc('t1', url('t1'))).toBeNull()
    expect(s.takeAudioSrc('t2', url('t2'))).toBeNull()
    // Handed out like any other address: released by the player, revoked at once.
    s.releaseAudioSrc('blob:2')
    expect(revoked).toEqual(['blob:2'])
  })

  it.each([
    ['the file changed, online: refetched through resolve', true, 'v2', null],
    ['the file changed, offline: the old copy still plays', false, 'v2', 'blob:2'],
    ['the same file', true, 'v1', 'blob:2'],
  ])('%s', async (_n, isOnline, file, answer) => {
    const s = store()
    await s.resolveAudioSrc('t1', url('t1', 'v1'))
    await s.prepareAudioSrc('t1', url('t1', 'v1'))
    online = isOnline
    expect(s.takeAudioSrc('t1', url('t1', file))).toBe(answer)
    if (!answer) expect(revoked).toEqual(['blob:2'])
  })

  it('drops and revokes a ready copy the store removes, evicts or fetches again', async () => {
    const s = store({ playCacheLimit: 1 })
    await s.resolveAudioSrc('a', url('a', 'v1'))
    await s.prepareAudioSrc('a', url('a', 'v1'))
    await s.resolveAudioSrc('b', url('b'))
    expect(revoked).toContain('blob:2')
    expect(s.takeAudioSrc('a', url('a'))).toBeNull()

    await s.download('p', url('p', 'v1'))
    await s.prepareAudioSrc('p', url('p', 'v1'))
    const ready = made
    await s.refresh('p', url('p', 'v2'))
    expect(revoked).toContain(`blob:${ready}`)
    expect(s.takeAudioSrc('p', url('p', 'v2'))).toBeNull()

    await s.prepareAudioSrc('p', url('p', 'v2'))
    await s.remove('p')
    expect(revoked).toContain(`blob:${made}`)
    expect(s.takeAudioSrc('p', url('p', 'v2'))).toBeNull()
  })

  it('keeps at most its count and size of ready copies, letting the least recently wanted go', async () => {
    const size = 'audio of /api/media/a.wav'.length
    const s = store({ readyCopies: 2, readyBytes: size * 2 + 1 })
    for (const id of ['a', 'b', 'c']) await s.download(id, url(id))
    await s.prepareAudioSrc('a', url('a'))
    await s.prepareAudioSrc('b', url('b'))
    await s.prepareAudioSrc('a', url('a'))
    await s.prepareAudioSrc('c', url('c'))
    expect(revoked).toEqual(['blob:2'])
    expect([s.takeAudioSrc('a', url('a')), s.takeAudioSrc('b', url('b')), s.takeAudioSrc('c', url('c'))]).toEqual(['blob:1', null, 'blob:3'])

    const small = store({ readyBytes: size - 1 })
    await small.prepareAudioSrc('a', url('a'))
    expect(small.takeAudioSrc('a', url('a'))).toBeNull()
  })

  it('opens the cache once for the window, and again after a failed open', async () => {
    let opens = 0
    let fail = true
    const counted = {
      open: (name: string) => (opens++, fail ? ((fail = false), Promise.reject(new Error('busy'))) : caches.open(name)),
    } as unknown as CacheStorage
    const s = store({ caches: counted })
    expect(await s.resolveAudioSrc('t1', url('t1'))).toMatch(/^http/)
    for (const id of ['t1', 't2']) await s.resolveAudioSrc(id, url(id))
    await s.prepareAudioSrc('t1', url('t1'))
    expect(opens).toBe(2)
  })
})

describe('explicit downloads', () => {
  it.each([
    ['no address', null, 200, 'This track has no audio to download.'],
    ['a refused answer', 'http://svc/api/media/x.wav', 503, 'Download failed (503).'],
  ])('fail with %s', async (_n, address, answer, text) => {
    status = answer
    const s = store()
    await expect(s.download('t1', address)).rejects.toThrow(text)
    expect(s.has('t1')).toBe(false)
    expect(s.isPinned('t1')).toBe(false)
  })

  it('pins a copy that is already stored without fetching, and fetches one the system evicted', async () => {
    const s = store()
    await s.resolveAudioSrc('t1', url('t1'))
    await s.download('t1', url('t1'))
    expect(fetched).toHaveLength(1)
    expect(s.isPinned('t1')).toBe(true)

    // The index still names t2, but its copy is gone.
    await s.resolveAudioSrc('t2', url('t2'))
    await (await caches.open(AUDIO_CACHE_NAME)).delete(storedAudioKey('t2'))
    await s.download('t2', url('t2'))
    expect(fetched).toHaveLength(3)
    expect(await stored('t2')).not.toBeNull()
  })

  it('remove unpins, forgets and deletes the copy; the lists survive a new window', async () => {
    const s = store()
    await s.download('t1', url('t1'))
    await s.download('t2', url('t2'))
    await s.remove('t1')
    expect(await stored('t1')).toBeNull()
    const next = store()
    expect([next.has('t1'), next.has('t2'), next.isPinned('t2')]).toEqual([false, true, true])
  })
})
