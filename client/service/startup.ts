import { buildSettings } from '../settings'
import { configureClient, configureMedia, setSpatialBridge, type DirectUpload, type MediaHooks, type SpatialBridge } from './config'
import { installDesktopHost, type DesktopHostSources } from './desktopHost'
import { ConnectionKeyStore } from './keyStore'
import { audioStoreHooks, getWaitingChanges, installReachability } from './offline'
import { getQueryClient, restoreQueryCache } from './queryClient'

export interface StartOptions {
  directUpload?: DirectUpload
  media?: MediaHooks
  spatialBridge?: SpatialBridge
  /** The host's services; without them the desktop host record stays unset. */
  host?: DesktopHostSources
}

/**
 * What each window does before its first screen: point the client at the service with the
 * stored key, hand over the offline store and the spatial hooks, follow whether the service
 * answers, start restoring the cache, and ask the host for its version without waiting.
 */
export function startServiceClient(options: StartOptions = {}): void {
  configureClient({
    baseUrl: buildSettings.serviceOrigin,
    // Read at the moment each request starts, so a new key applies at once.
    getToken: () => ConnectionKeyStore.readKey(),
    ...(options.directUpload ? { directUpload: options.directUpload } : {}),
  })
  // The offline audio store, unless the caller brings its own hooks.
  configureMedia({ ...audioStoreHooks(), ...options.media })
  if (options.spatialBridge) setSpatialBridge(options.spatialBridge)
  installReachability()
  // Follow changes from the first one on, so none is lost to a quit.
  getWaitingChanges(getQueryClient())
  void restoreQueryCache()
  if (options.host) void installDesktopHost(options.host)
}
