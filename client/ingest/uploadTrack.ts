import {
  getClientConfig,
  getWorkspaceHeader,
  requestHeaders,
  runApiMutation,
  WORKSPACE_HEADER,
  type Track,
  type UploadProgress,
} from '../service'
import { AUDIO_CONTENT_TYPES, extensionOf, objectKey } from './fileTypes'
import { canDecodeAudio, DecodeError } from './decode'
import { computePeaks } from './peaks'
import { sniffFile } from './sniff'
import { tagPatch, tagsOf } from './tags'
import { answerField, errorText, isOk, NetworkFailure, parseJson, transport, UploadError } from './transport'

export interface TrackUploadOptions {
  /** Service origin; the configured one when left out. */
  baseUrl?: string
  onProgress?: (progress: UploadProgress) => void
}

/** What the local decode measured; a field is left out, never null, when it is unknown. */
export interface LocalMeasure {
  peaks?: number[]
  durationSeconds?: number
}

/** The registration body of a directly stored track. */
export interface FinalizeBody extends LocalMeasure {
  blobUrl: string
  filename: string
  fileSizeBytes: number
}

export function finalizeBody(blobUrl: string, file: File, measure: LocalMeasure): FinalizeBody {
  const body: FinalizeBody = { blobUrl, filename: file.name, fileSizeBytes: file.size }
  if (measure.durationSeconds !== undefined && Number.isFinite(measure.durationSeconds)) {
    body.durationSeconds = measure.durationSeconds
  }
  if (measure.peaks && measure.peaks.length > 0) body.peaks = measure.peaks
  return body
}

/** The row text of a file whose bytes are not audio (a renamed text file, a picture). */
export const NOT_AUDIO = 'not an audio file'
/** The row text of a file that looks like audio but does not decode to any. */
export const UNDECODABLE = 'This file doesn’t decode to audio — it may be damaged. Nothing was uploaded.'

/** A file turned away before any byte of it was sent. */
export class RefusedFile extends UploadError {
  constructor(message: string) {
    super(message)
    this.name = 'RefusedFile'
  }
}

/**
 * The waveform and duration. The service has no decoder, so this is the one place a damaged
 * file can be stopped before it becomes a track: bytes that are not audio, or audio that the
 * decoder refuses or that lasts no time at all, are refused. A file too large to decode here,
 * a decode that runs out of time, or a web view without a decoder says nothing of the file,
 * and it travels without peaks and duration.
 */
export async function measureLocally(file: File): Promise<LocalMeasure> {
  if ((await sniffFile(file)) === null) throw new RefusedFile(NOT_AUDIO)
  if (!canDecodeAudio()) return {}
  let measured
  try {
    measured = await computePeaks(file, 200)
  } catch (error) {
    if (error instanceof DecodeError && error.undecodable) throw new RefusedFile(UNDECODABLE)
    return {}
  }
  if (!Number.isFinite(measured.duration) || measured.duration <= 0) throw new RefusedFile(UNDECODABLE)
  return { peaks: measured.peaks, durationSeconds: measured.duration }
}

/** The `track` of a 2xx answer; anything else is a service that answered nonsense. */
function trackOf(text: string): Track {
  const track = answerField(text, 'track')
  if (track === null || typeof track !== 'object' || Array.isArray(track)) throw new UploadError('Bad server response.')
  return track as Track
}

/**
 * The direct path: the file into object storage, then the registration call. The workspace
 * header goes along, or a track uploaded in a team workspace would land in the personal space.
 */
export async function finalizeTrackUpload(file: File, measure: LocalMeasure, options: TrackUploadOptions = {}): Promise<Track> {
  const config = getClientConfig()
  const store = config.directUpload
  if (!store) throw new UploadError('Upload failed.')
  // The workspace the upload started in, even when the member switches while it runs.
  const workspace = getWorkspaceHeader()
  const baseUrl = options.baseUrl ?? config.baseUrl
  const key = objectKey('audio', file.name)
  const stored = await store(key, file, {
    contentType: AUDIO_CONTENT_TYPES[extensionOf(file.name)],
    onProgress: options.onProgress,
  })
  let answer
  try {
    answer = await transport()({
      method: 'POST',
      url: `${baseUrl}/api/tracks/finalize`,
      headers: {
        ...(await requestHeaders({ json: true, workspace: false })),
        ...(workspace ? { [WORKSPACE_HEADER]: workspace } : {}),
      },
      body: JSON.stringify(finalizeBody(stored.url, file, measure)),
      withCredentials: !baseUrl,
    })
  } catch (error) {
    if (error instanceof NetworkFailure) throw new UploadError('Upload failed.')
    throw error
  }
  if (!isOk(answer.status)) throw new UploadError(errorText(answer.text) ?? `Upload failed (${answer.status}).`)
  return trackOf(answer.text)
}

/** The one-request path, for windows without a direct uploader; it relies on the browser's cookies. */
export async function multipartTrackUpload(file: File, measure: LocalMeasure, options: TrackUploadOptions = {}): Promise<Track> {
  const baseUrl = options.baseUrl ?? getClientConfig().baseUrl
  const form = new FormData()
  form.append('file', file, file.name)
  if (measure.peaks && measure.peaks.length > 0) form.append('peaks', JSON.stringify(measure.peaks))
  if (measure.durationSeconds !== undefined && Number.isFinite(measure.durationSeconds)) {
    form.append('duration', String(measure.durationSeconds))
  }
  let answer
  try {
    answer = await transport()({
      method: 'POST',
      url: `${baseUrl}/api/tracks/upload`,
      body: form,
      withCredentials: true,
      onProgress: options.onProgress,
    })
  } catch (error) {
    if (error instanceof NetworkFailure) throw new UploadError('Network error during upload.')
    throw error
  }
  if (!isOk(answer.status)) throw new UploadError(errorText(answer.text) ?? `Upload failed (${answer.status}).`)
  if (parseJson(answer.text) === undefined) throw new UploadError('Bad server response.')
  return trackOf(answer.text)
}

/** Names a new track after its file's tags; the track as it was when that is not possible. */
async function withFileTags(track: Track, file: File): Promise<Track> {
  const patch = tagPatch(track, await tagsOf(file))
  if (!patch) return track
  try {
    return (await runApiMutation('updateTrack', [track.id, patch])) ?? track
  } catch {
    return track
  }
}

/**
 * One audio file becomes one new track: measured locally for its waveform and duration
 * (refused when its bytes are not audio or do not decode; see `measureLocally`), stored by whichever path this window has, then
 * named after the file's own tags where it has them.
 */
export async function uploadTrack(file: File, options: TrackUploadOptions = {}): Promise<Track> {
  void tagsOf(file)
  const measure = await measureLocally(file)
  const track = getClientConfig().directUpload
    ? await finalizeTrackUpload(file, measure, options)
    : await multipartTrackUpload(file, measure, options)
  return withFileTags(track, file)
}
