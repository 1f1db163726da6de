import { onlineManager } from '@tanstack/react-query'
import { useSyncExternalStore } from 'react'
import { getMediaHooks } from '../../service'
import { getAudioStore, getWaitingChanges } from '../../service/offline'

/** The program's online state: whether the service answers. */
export function useOnline(): boolean {
  return useSyncExternalStore(
    (listener) => onlineManager.subscribe(listener),
    () => onlineManager.isOnline(),
  )
}

/** Changes that waited for the connection and have not been answered. */
export function useWaitingCount(): number {
  const changes = getWaitingChanges()
  return useSyncExternalStore(
    (listener) => changes.subscribe(listener),
    () => changes.count(),
  )
}

/** Changes that waited and were then refused by the service, until dismissed. */
export function useFailedChanges() {
  const changes = getWaitingChanges()
  return useSyncExternalStore(
    (listener) => changes.subscribe(listener),
    () => changes.failures(),
  )
}

/** Re-renders when the stored audio changes; the version of the audio store's lists. */
export function useStoredAudioVersion(): number {
  const store = getAudioStore()
  return useSyncExternalStore(
    (listener) => store.subscribe(listener),
    () => store.getVersion(),
  )
}

/** Whether the offline store is installed (screens show offline entries only then). */
export function offlineInstalled(): boolean {
  return Boolean(getMediaHooks().offlineDownloader)
}
