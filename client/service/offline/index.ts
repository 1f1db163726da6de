// Offline: stored audio, the automatic download, waiting changes and reachability.
import { onlineManager, type QueryClient } from '@tanstack/react-query'
import type { MediaHooks } from '../config'
import { getQueryClient } from '../queryClient'
import { AudioStore } from './audioStore'
import { Reachability } from './reachability'
import { WaitingChanges } from './waitingChanges'

export { AudioStore, AUDIO_CACHE_NAME, storedAudioKey, LIVE_OBJECT_URLS } from './audioStore'
export type { AudioStoreDeps } from './audioStore'
export { AUDIO_INDEX_KEY, AUDIO_PINNED_KEY, AUDIO_SOURCES_KEY, PLAY_CACHE_LIMIT } from './audioLists'
export { WaitingChanges, WAITING_CHANGES_KEY } from './waitingChanges'
export { Reachability } from './reachability'
export { ChangeQueue, IDEMPOTENCY_HEADER } from './changeQueue'
export { downloadPlan, DownloadRunner, planSteps } from './autoDownload'

let windowStore: AudioStore | null = null
let windowReachability: Reachability | null = null
const waiting = new WeakMap<QueryClient, WaitingChanges>()

/** The window's audio store; it asks the program's online state at the moment it acts. */
export function getAudioStore(): AudioStore {
  windowStore ??= new AudioStore({ isOnline: () => onlineManager.isOnline() })
  return windowStore
}

/** What the service client hands the player and the screens. */
export function audioStoreHooks(store: AudioStore = getAudioStore()): MediaHooks {
  return {
    resolveAudioSrc: (id, url) => store.resolveAudioSrc(id, url),
    releaseAudioSrc: (url) => store.releaseAudioSrc(url),
    takeAudioSrc: (id, url) => store.takeAudioSrc(id, url),
    prepareAudioSrc: (id, url) => store.prepareAudioSrc(id, url),
    freshAudioSrc: (id) => store.freshAudioSrc(id),
    offlineDownloader: store,
  }
}

/** The changes of a window's cache that wait for the service, kept across restarts. */
export function getWaitingChanges(client: QueryClient = getQueryClient()): WaitingChanges {
  let changes = waiting.get(client)
  if (!changes) {
    changes = new WaitingChanges(client)
    changes.start()
    waiting.set(client, changes)
  }
  return changes
}

/** Starts following whether the service answers; once per window. */
export function installReachability(): Reachability {
  if (!windowReachability) {
    windowReachability = new Reachability()
    windowReachability.install()
  }
  return windowReachability
}
