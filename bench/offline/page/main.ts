// Drives the offline parts in the browser for the offline benchmark: the audio store's
// `has`, the automatic download's candidate pass, storing 80 tracks in Cache Storage, and
// the replay of waiting changes against the real service.
import { onlineManager } from '@tanstack/react-query'
import { configureClient, createQueryClient, runApiMutation } from '../../../client/service'
import { AudioStore } from '../../../client/service/offline/audioStore'
import { AUDIO_INDEX_KEY, AUDIO_PINNED_KEY, AUDIO_SOURCES_KEY } from '../../../client/service/offline/audioLists'
import { downloadPlan, planSteps } from '../../../client/service/offline/autoDownload'

const ids = (n: number) => Array.from({ length: n }, (_, i) => `trk_${i.toString(36).padStart(6, '0')}`)

function median(xs: number[]) {
  return [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
}

/**
 * Nanoseconds per `has` over a store whose index holds n ids (half of those asked are
 * missing), against a bare `Set` lookup of the same ids in the same run.
 */
function hasCost(n: number) {
  const all = ids(n)
  localStorage.setItem(AUDIO_INDEX_KEY, JSON.stringify(all))
  localStorage.setItem(AUDIO_PINNED_KEY, JSON.stringify(all.slice(0, n / 2)))
  const store = new AudioStore({ caches: null })
  const bare = new Set(all)
  const asked = [...all.slice(0, n / 2), ...ids(n / 2).map((id) => `${id}_missing`)]
  store.has(asked[0])
  const runs: number[] = []
  const reference: number[] = []
  let hits = 0
  for (let r = 0; r < 9; r++) {
    let started = performance.now()
    for (const id of asked) if (store.has(id)) hits++
    runs.push(((performance.now() - started) * 1e6) / asked.length)
    started = performance.now()
    for (const id of asked) if (bare.has(id)) hits++
    reference.push(((performance.now() - started) * 1e6) / asked.length)
  }
  localStorage.removeItem(AUDIO_INDEX_KEY)
  localStorage.removeItem(AUDIO_PINNED_KEY)
  return { nsPerCall: median(runs), referenceNs: median(reference), hits: hits / 18 }
}

/**
 * Milliseconds for one candidate pass over n library tracks with signed addresses, half of
 * them pinned with a known source (the store's own lists), against one bare pass over the
 * same list that only reads each address.
 */
function candidatePass(n: number) {
  const all = ids(n)
  const tracks = all.map((id, i) => ({ id, audioUrl: `http://localhost:8787/api/media/u/${id}.wav?exp=1&name=x&sig=${i}` }))
  const pinned = all.filter((_, i) => i % 2 === 0)
  localStorage.setItem(AUDIO_INDEX_KEY, JSON.stringify(pinned))
  localStorage.setItem(AUDIO_PINNED_KEY, JSON.stringify(pinned))
  localStorage.setItem(AUDIO_SOURCES_KEY, JSON.stringify(Object.fromEntries(pinned.map((id) => [id, `/api/media/u/${id}.wav`]))))
  const store = new AudioStore({ caches: null })
  store.has(all[0])
  const runs: number[] = []
  const reference: number[] = []
  let jobs = 0
  let length = 0
  for (let r = 0; r < 9; r++) {
    let started = performance.now()
    jobs = downloadPlan({
      tracks,
      autoDownload: true,
      isPinned: (id) => store.isPinned(id),
      isOutdated: (id, url) => store.isOutdated(id, url),
    }).length
    runs.push(performance.now() - started)
    started = performance.now()
    for (const t of tracks) length += t.audioUrl.length
    reference.push(performance.now() - started)
  }
  // What a run holds the page for at once: the longest stretch between two of its pauses.
  const slices: number[] = []
  const longest: number[] = []
  for (let r = 0; r < 9; r++) {
    const run: number[] = []
    let started = performance.now()
    for (const step of planSteps({ tracks, autoDownload: true, isPinned: (id) => store.isPinned(id), isOutdated: (id, url) => store.isOutdated(id, url) })) {
      if (step !== null) continue
      run.push(performance.now() - started)
      started = performance.now()
    }
    run.push(performance.now() - started)
    longest.push(Math.max(...run))
    slices.push(median(run))
  }
  localStorage.clear()
  return { ms: median(runs), referenceMs: median(reference), jobs, length, sliceMs: median(longest), typicalSliceMs: median(slices) }
}

/** Stores `count` tracks of `bytes` each through the store (audio served by the bench server). */
async function storeTracks(origin: string, count: number, bytes: number) {
  await caches.delete('vaelo-audio-v1')
  localStorage.clear()
  const store = new AudioStore({ isOnline: () => true })
  const started = performance.now()
  for (let i = 0; i < count; i++) await store.download(`trk_${i}`, `${origin}/audio/${i}?bytes=${bytes}`)
  const ms = performance.now() - started
  const estimate = await navigator.storage.estimate()
  return { ms, usage: estimate.usage ?? null, stored: count * bytes }
}

/**
 * 100 changes (90 to different tracks, 10 to one track) sent online, then the same 100 made
 * offline and replayed when the connection returns: milliseconds until all are answered.
 */
async function replay(serviceOrigin: string, key: string, trackIds: string[]) {
  configureClient({ baseUrl: serviceOrigin, getToken: () => key })
  const changes = (round: string): [string, { title: string }][] => [
    ...trackIds.slice(1, 91).map((id, i): [string, { title: string }] => [id, { title: `${round} ${i}` }]),
    ...Array.from({ length: 10 }, (_, i): [string, { title: string }] => [trackIds[0], { title: `${round} same ${i}` }]),
  ]
  const send = (client: ReturnType<typeof createQueryClient>, round: string) =>
    changes(round).map((args) => runApiMutation('updateTrack', args, undefined, client))

  const online = createQueryClient()
  online.mount()
  let started = performance.now()
  await Promise.all(send(online, 'online'))
  const onlineMs = performance.now() - started
  online.unmount()

  const offline = createQueryClient()
  offline.mount()
  onlineManager.setOnline(false)
  const sent = send(offline, 'replay')
  await new Promise((ok) => setTimeout(ok, 50))
  started = performance.now()
  onlineManager.setOnline(true)
  await Promise.all(sent)
  const replayMs = performance.now() - started
  offline.unmount()
  return { onlineMs, replayMs }
}

Object.assign(globalThis, { benchOffline: { hasCost, candidatePass, storeTracks, replay } })
