// Drives the real cache persistence in the browser for the cache benchmark: seeds a
// snapshot of N tracks in this origin's IndexedDB (the one the app's pages read) and times
// restores and writes.
import { createQueryClient, KEY_STORAGE_KEY, queryKeys, type Track, type User } from '../../../client/service'
import { CachePersister } from '../../../client/service/persistence/cachePersister'
import { SnapshotStore } from '../../../client/service/persistence/snapshotStore'

const STATUSES = ['idea', 'demo', 'rough', 'mix', 'master', 'released'] as const
const KEYS = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B']

function random(seed: number) {
  let s = seed >>> 0
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0
    return s / 2 ** 32
  }
}

export function makeTracks(n: number): Track[] {
  const next = random(7)
  const tracks: Track[] = []
  for (let i = 0; i < n; i++) {
    const peaks = Array.from({ length: 200 }, () => Math.round(next() * 1000) / 1000)
    tracks.push({
      id: `trk_${i.toString(36).padStart(6, '0')}`,
      title: `Track ${i} ${i % 7 === 0 ? 'Añoranza' : 'Night drive'}`,
      artistName: `Artist ${i % 311}`,
      artwork: ['#3a2f5e', '#1c1830', '#5e4b8a', '#2a2348'],
      audioUrl: `http://localhost:8787/api/media/trk_${i}.wav?sig=${(next() * 1e9) | 0}`,
      peaks,
      durationSeconds: 60 + Math.round(next() * 300),
      fileFormat: 'WAV',
      fileSizeBytes: 20_000_000 + Math.round(next() * 40_000_000),
      status: STATUSES[i % STATUSES.length],
      isExplicit: i % 13 === 0,
      addedAt: new Date(1_700_000_000_000 + i * 60_000).toISOString(),
      tagIds: i % 3 === 0 ? ['tag_1', 'tag_2'] : [],
      analysis: {
        bpm: 80 + (i % 90),
        key: KEYS[i % 12],
        scale: i % 2 ? 'minor' : 'major',
        camelot: `${(i % 12) + 1}${i % 2 ? 'A' : 'B'}`,
        energy: Math.round(next() * 100) / 100,
        status: 'done',
      },
      versionLabel: null,
    })
  }
  return tracks
}

export const benchUser: User = {
  id: 'usr_bench',
  username: 'bench',
  displayName: 'Bench Member',
  email: 'bench@example.com',
  bio: null,
  avatarColor: '#2f4156',
  onboarded: true,
  settings: { theme: 'dark', workflow: 'default' },
}

function window_(): { client: ReturnType<typeof createQueryClient>; persister: CachePersister } {
  const client = createQueryClient()
  return { client, persister: new CachePersister(client, { store: new SnapshotStore() }) }
}

/**
 * Stores a snapshot of n tracks. `freshForMs` dates the entries ahead, so repeated page
 * loads restore them without reloading anything from the (stubbed) service.
 */
async function seed(n: number, freshForMs = 0) {
  await new SnapshotStore().destroy()
  const { client, persister } = window_()
  await persister.restore()
  const tracks = makeTracks(n)
  const now = Date.now() + freshForMs
  client.setQueryData(queryKeys.me(), benchUser, { updatedAt: now })
  client.setQueryData(queryKeys.features(), {}, { updatedAt: now })
  client.setQueryData(queryKeys.tracks(), tracks, { updatedAt: now })
  client.setQueryData(queryKeys.recents(), tracks.slice(0, 20), { updatedAt: now })
  client.setQueryData(queryKeys.vaelos(), [], { updatedAt: now })
  const started = performance.now()
  await persister.flush()
  const writeMs = performance.now() - started
  persister.dispose()
  localStorage.setItem(KEY_STORAGE_KEY, 'vaelo_dk_bench')
  return { writeMs, jsonBytes: JSON.stringify(tracks).length }
}

async function clear() {
  await new SnapshotStore().destroy()
  localStorage.setItem(KEY_STORAGE_KEY, 'vaelo_dk_bench')
}

/** With the seeded library stored: restore alone, then a small change, then a full rewrite. */
async function writeCosts(rounds: number) {
  const { client, persister } = window_()
  let started = performance.now()
  await persister.restore()
  // What the first screen waits for; the library itself comes in just after it.
  const firstMs = performance.now() - started
  await persister.restoredFully()
  const restoreMs = performance.now() - started
  const { readMs = 0, parseMs = 0, deferredParseMs = 0 } = persister.restoreStats ?? {}
  const tracks = client.getQueryData<Track[]>(queryKeys.tracks()) ?? []
  const small: number[] = []
  const whole: number[] = []
  const serialize: number[] = []
  for (let i = 0; i < rounds; i++) {
    // One polled entry changes, as a conversation list poll would.
    client.setQueryData(queryKeys.conversations(), [{ id: 'c1', lastMessagePreview: `hi ${i}` }])
    started = performance.now()
    await persister.flush()
    small.push(performance.now() - started)
    // What a whole-snapshot persister pays on every change: the library rewritten too
    // (here because one track really changed; an equal reload is not rewritten).
    client.setQueryData(queryKeys.tracks(), [{ ...tracks[0], title: `Renamed ${i}` }, ...tracks.slice(1)])
    client.setQueryData(queryKeys.conversations(), [{ id: 'c1', lastMessagePreview: `yo ${i}` }])
    started = performance.now()
    await persister.flush()
    whole.push(performance.now() - started)
    started = performance.now()
    JSON.stringify(client.getQueryCache().getAll().map((q) => [q.queryKey, q.state.data]))
    serialize.push(performance.now() - started)
  }
  persister.dispose()
  const estimate = await navigator.storage?.estimate?.()
  return { restoreMs, firstMs, deferredParseMs, readMs, parseMs, tracks: tracks.length, small, whole, serialize, usage: estimate?.usage ?? null }
}

Object.assign(globalThis, { benchCache: { seed, clear, writeCosts } })
document.title = 'cache bench ready'
