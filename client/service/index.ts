// The interface's one door to the service: configuration, key, requests, operations,
// records, the query cache with its persistence and the table of cache effects.

export {
  configureClient,
  getClientConfig,
  configureMedia,
  getMediaHooks,
  setDesktopHost,
  getDesktopHost,
  setSpatialBridge,
  getSpatialBridge,
  setWorkspaceHeader,
  getWorkspaceHeader,
} from './config'
export type {
  ClientConfig,
  DirectUpload,
  DirectUploadOptions,
  UploadProgress,
  MediaHooks,
  OfflineDownloader,
  DesktopHost,
  UpdateCheckResult,
  UpdateOwner,
  SpatialBridge,
  SpatialCapability,
  SpatialLoadOptions,
} from './config'
export { ConnectionKeyStore, KEY_STORAGE_KEY } from './keyStore'
export {
  ApiError,
  authHeaders,
  requestHeaders,
  apiRequest,
  apiFormRequest,
  absolutizeApiUrls,
  serviceUrl,
  credentialsMode,
  readAnswer,
  errorMessage,
  WORKSPACE_HEADER,
} from './request'
export type { ApiRequestOptions } from './request'
export { api, sendMessage, sendFeedback, setVaeloTracksEditor } from './api'
export type { Api, ApiName, ApiArgs, ApiResult, FeedbackReport } from './api'
export * from './records'
export { queryKeys, queries, FEATURES_STALE_MS } from './queryKeys'
export type { QueryKey } from './queryKeys'
export { operationEffects, directEffects, planCacheEffect } from './cacheEffects'
export type { CacheEffect, EffectContext, EffectName } from './cacheEffects'
export {
  createQueryClient,
  getQueryClient,
  getCachePersister,
  restoreQueryCache,
  clearQueryCache,
  setCachePersisting,
  applyCacheEffect,
  markKeysStale,
  syncOnlineFlag,
  FRESH_MS,
  UNUSED_ENTRY_MS,
} from './queryClient'
export { useApiMutation, runApiMutation, apiMutationOptions, sendChange, useChange, useWaitingChanges } from './mutations'
export type { ChangeOutcome } from './mutations'
export { PersistentQueryProvider } from './PersistentQueryProvider'
export { CACHE_DB_NAME } from './persistence/snapshotStore'
export { SNAPSHOT_MAX_AGE_MS, SNAPSHOT_VERSION_TAG } from './persistence/cachePersister'
export { buildDesktopHost, installDesktopHost } from './desktopHost'
export type { DesktopHostSources } from './desktopHost'
export { startServiceClient } from './startup'
