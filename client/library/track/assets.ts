// Saving a track's files. The service is another origin than the page, so nothing here is a
// plain link to its addresses: files are fetched and saved from object URLs, or followed as
// the service's attachment answers (see kit/download.ts).

import type { Track } from '../../service/records'
import { downloadBlob, saveAddress } from '../../kit/download'
import { creditsRtf } from '../rights/creditsRtf'
import { downloadBaseName, imageExtension } from './rules'

/** Fetches the cover and saves it under the extension of what it really is. */
export async function saveCover(track: Pick<Track, 'title' | 'artworkUrl'>, base = downloadBaseName(track.title)): Promise<void> {
  if (!track.artworkUrl) return
  const res = await fetch(track.artworkUrl)
  if (!res.ok) throw new Error(`Download failed (${res.status})`)
  const blob = await res.blob()
  const head = new Uint8Array(await blob.slice(0, 16).arrayBuffer())
  downloadBlob(`${base} - cover.${imageExtension(head, blob.type || res.headers.get('content-type') || '')}`, blob)
}

export interface AssetChoice {
  audio: boolean
  cover: boolean
  credits: boolean
}

const COVER_AFTER_MS = 250
const CREDITS_AFTER_MS = 500
const SHEET_KEPT_MS = 4000

/**
 * Audio at once, the cover a moment later and the credit sheet after that, so the web view
 * takes each as a download of its own. Failures are handed to `onError` one by one.
 */
export function downloadAssets(track: Track, choice: AssetChoice, onError: (error: unknown) => void): void {
  const base = downloadBaseName(track.title)
  const audio = track.downloadUrl || track.audioUrl
  if (choice.audio && audio) {
    saveAddress(audio, `${base}.${(track.fileFormat || 'audio').toLowerCase()}`).catch(onError)
  }
  if (choice.cover && track.artworkUrl) {
    setTimeout(() => void saveCover(track, base).catch(onError), COVER_AFTER_MS)
  }
  if (choice.credits) {
    setTimeout(() => {
      const url = URL.createObjectURL(new Blob([creditsRtf(track)], { type: 'application/rtf' }))
      const a = document.createElement('a')
      a.href = url
      a.download = `${base} - credits.rtf`
      a.style.display = 'none'
      document.body.appendChild(a)
      a.click()
      a.remove()
      setTimeout(() => URL.revokeObjectURL(url), SHEET_KEPT_MS)
    }, CREDITS_AFTER_MS)
  }
}
