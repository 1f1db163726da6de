import { isVideoFile } from './fileTypes'

/** A media element that never loads its metadata (a missing decoder element) must not hold a caller forever. */
export const PROBE_TIMEOUT_MS = 15_000

/**
 * The playing time of a file from its metadata, read through a temporary local address in a
 * media element; nothing when it is not a finite number, the element fails, or it takes too long.
 */
export function probeDuration(file: Blob, timeoutMs = PROBE_TIMEOUT_MS): Promise<number | undefined> {
  if (typeof document === 'undefined' || typeof URL.createObjectURL !== 'function') return Promise.resolve(undefined)
  return new Promise((resolve) => {
    const isVideo = file instanceof File && isVideoFile(file)
    const media = document.createElement(isVideo ? 'video' : 'audio')
    const address = URL.createObjectURL(file)
    let settled = false
    const finish = (seconds: number | undefined) => {
      if (settled) return
      settled = true
      clearTimeout(timer)
      media.onloadedmetadata = null
      media.onerror = null
      media.removeAttribute('src')
      media.load()
      URL.revokeObjectURL(address)
      resolve(seconds)
    }
    const timer = setTimeout(() => finish(undefined), timeoutMs)
    media.preload = 'metadata'
    media.muted = true
    media.onloadedmetadata = () => finish(Number.isFinite(media.duration) ? media.duration : undefined)
    media.onerror = () => finish(undefined)
    media.src = address
  })
}
