import { onlineManager, QueryClient } from '@tanstack/react-query'
import {
  applyCacheEffectTo,
  markKeysStaleIn,
  type EffectContext,
  type EffectName,
} from './cacheEffects'
import { ChangeQueue } from './offline/changeQueue'
import { CachePersister } from './persistence/cachePersister'
import { queryKeys, setLibraryLookup, type QueryKey } from './queryKeys'
import type { Track } from './records'
import { ApiError, isUnreachableError } from './request'

export const FRESH_MS = 60_000
export const UNUSED_ENTRY_MS = 7 * 24 * 60 * 60 * 1000
export const RETRY_DELAY_MS = 1000

/** One cache per window, with the program's loading rules. */
export function createQueryClient(): QueryClient {
  return new QueryClient({
    mutationCache: new ChangeQueue(),
    defaultOptions: {
      queries: {
        staleTime: FRESH_MS,
        gcTime: UNUSED_ENTRY_MS,
        refetchOnWindowFocus: false,
        refetchOnReconnect: true,
        refetchOnMount: true,
        refetchIntervalInBackground: false,
        // A missing record stays missing: asking again only delays "not found".
        retry: (failures, error) => failures < 1 && !(error instanceof ApiError && error.status === 404),
        retryDelay: RETRY_DELAY_MS,
        // Offline, loads wait for the connection instead of failing.
        networkMode: 'online',
      },
      mutations: {
        // A change is never sent twice on its own, except when its request got no answer
        // at all: the service is then marked unreachable and the change waits for it.
        retry: (failures, error) => failures < 1 && isUnreachableError(error),
        retryDelay: 0,
        // Offline, changes wait and are sent when the connection returns.
        networkMode: 'online',
      },
    },
  })
}

let windowClient: QueryClient | null = null
let windowPersister: CachePersister | null = null

/**
 * The library alone assumes it is online at start; a window opened without a connection
 * would then fire requests that can only fail instead of waiting.
 */
export function syncOnlineFlag(): void {
  if (typeof navigator !== 'undefined' && typeof navigator.onLine === 'boolean') {
    onlineManager.setOnline(navigator.onLine)
  }
}

export function getQueryClient(): QueryClient {
  if (!windowClient) {
    syncOnlineFlag()
    const client = createQueryClient()
    windowClient = client
    setLibraryLookup((id) => {
      const library = client.getQueryData<Track[]>(queryKeys.tracks())
      return Array.isArray(library) ? library.find((t) => t?.id === id) : undefined
    })
  }
  return windowClient
}

const persisters = new WeakMap<QueryClient, CachePersister>()

export function getCachePersister(client: QueryClient = getQueryClient()): CachePersister {
  let persister = persisters.get(client)
  if (!persister) {
    persister = new CachePersister(client)
    persisters.set(client, persister)
    if (client === windowClient) windowPersister = persister
  }
  return persister
}

/** Starts restoring the snapshot; safe to call early (before rendering) and more than once. */
export function restoreQueryCache(client: QueryClient = getQueryClient()): Promise<void> {
  return getCachePersister(client).restore()
}

/** Resolves once the snapshot is wholly restored, large entries included (see `restoredFully`). */
export function queryCacheRestored(client: QueryClient = getQueryClient()): Promise<void> {
  return getCachePersister(client).restoredFully()
}

/**
 * Empties the cache and its snapshot: on connect, sign-out and workspace switch. A switch
 * passes `keepWaitingChanges`: changes made offline still go out, to their own workspace.
 */
export function clearQueryCache(
  client: QueryClient = getQueryClient(),
  options: { keepWaitingChanges?: boolean } = {},
): Promise<void> {
  return getCachePersister(client).clear(options)
}

/** Whether the snapshot follows the cache (off while a workspace is current). */
export function setCachePersisting(on: boolean, client: QueryClient = getQueryClient()): void {
  getCachePersister(client).setPersisting(on)
}

/** For screens that call an operation directly: apply its row of the cache-effect table. */
export function applyCacheEffect(
  name: EffectName,
  args: readonly unknown[],
  result?: unknown,
  context?: EffectContext,
  client: QueryClient = getQueryClient(),
): void {
  applyCacheEffectTo(client, name, args, result, context)
}

/** Marks keys (or key prefixes) stale; entries on screen reload now, others at their next use. */
export function markKeysStale(...keys: QueryKey[]): void {
  markKeysStaleIn(getQueryClient(), keys)
}

/** For tests: forget the window's cache. */
export function resetWindowQueryClient(): void {
  windowPersister?.dispose()
  windowPersister = null
  windowClient?.clear()
  windowClient = null
}
