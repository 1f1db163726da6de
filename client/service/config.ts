// Per-window configuration of the service client. Every value is read at the moment a
// request starts, so a workspace switch affects only requests started after it.

export interface UploadProgress {
  /** Bytes sent. */
  loaded: number
  /** Bytes in all. */
  total: number
  /** loaded / total. */
  pct: number
}

export interface DirectUploadOptions {
  contentType?: string
  onProgress?: (progress: UploadProgress) => void
}

/** Stores a file in object storage under `storageKey`; answers what registration calls send as `blobUrl`. */
export type DirectUpload = (storageKey: string, file: Blob, options?: DirectUploadOptions) => Promise<{ url: string }>

export interface ClientConfig {
  /** Service origin without a trailing "/"; empty means the page's own origin. */
  baseUrl: string
  getToken?: () => Promise<string | null | undefined> | string | null | undefined
  directUpload?: DirectUpload
}

export interface OfflineDownloader {
  download(trackId: string, audioUrl: string | null | undefined): Promise<void>
  remove(trackId: string): Promise<void>
  has(trackId: string): boolean
  /** The stored copy as a file (exports); null when there is none to use. */
  storedCopy?(trackId: string, audioUrl: string | null | undefined): Promise<Blob | null>
}

export interface MediaHooks {
  resolveAudioSrc?: (trackId: string, audioUrl: string | null | undefined) => Promise<string | null>
  /** The player no longer uses an address `resolveAudioSrc` gave; a plain address needs nothing. */
  releaseAudioSrc?: (url: string) => void
  /** A stored copy's address at once when it was made ready before, else null (then resolve). */
  takeAudioSrc?: (trackId: string, audioUrl: string | null | undefined) => string | null
  /** Makes a stored copy ready for `takeAudioSrc`: for tracks likely to be played next. */
  prepareAudioSrc?: (trackId: string, audioUrl: string | null | undefined) => Promise<void>
  /** A new address for a stored copy the element refused (read again), or null. */
  freshAudioSrc?: (trackId: string) => Promise<string | null>
  offlineDownloader?: OfflineDownloader
}

export type UpdateCheckResult = 'ready' | 'none'

/** Who brings the program its new versions: itself (signed archives) or the system's package manager. */
export type UpdateOwner = 'program' | 'package-manager'

export interface DesktopHost {
  version: string
  updateOwner: UpdateOwner
  checkForUpdates(): Promise<UpdateCheckResult>
  restart(): Promise<void>
}

export interface SpatialCapability {
  available: boolean
  renderer?: string
  reason?: string
  output?: string
  headTracked?: boolean
}

export interface SpatialLoadOptions {
  position: number
  volume: number
  autoplay: boolean
}

export interface SpatialBridge {
  capability(): Promise<SpatialCapability>
  load(url: string, options: SpatialLoadOptions): Promise<void>
  play(): Promise<void>
  pause(): Promise<void>
  seek(seconds: number): Promise<void>
  setVolume(volume: number): Promise<void>
  stop(): Promise<void>
  position(): Promise<number>
  duration(): Promise<number>
}

const config: ClientConfig = { baseUrl: '' }
let media: MediaHooks = {}
let desktopHost: DesktopHost | null = null
let spatialBridge: SpatialBridge | null = null
let workspaceHeader: string | null = null

/** Replaces only the keys present in `next`. */
export function configureClient(next: Partial<ClientConfig>): void {
  if ('baseUrl' in next) config.baseUrl = (next.baseUrl ?? '').replace(/\/$/, '')
  if ('getToken' in next) config.getToken = next.getToken
  if ('directUpload' in next) config.directUpload = next.directUpload
}

export function getClientConfig(): Readonly<ClientConfig> {
  return config
}

export function configureMedia(next: MediaHooks): void {
  media = { ...media, ...next }
}

export function getMediaHooks(): Readonly<MediaHooks> {
  return media
}

export function setDesktopHost(host: DesktopHost | null): void {
  desktopHost = host
}

export function getDesktopHost(): DesktopHost | null {
  return desktopHost
}

export function setSpatialBridge(bridge: SpatialBridge | null): void {
  spatialBridge = bridge
}

export function getSpatialBridge(): SpatialBridge | null {
  return spatialBridge
}

export function setWorkspaceHeader(workspaceId: string | null | undefined): void {
  workspaceHeader = workspaceId || null
}

export function getWorkspaceHeader(): string | null {
  return workspaceHeader
}
