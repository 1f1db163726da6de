import {
  getClientConfig,
  requestHeaders,
  type Alternate,
  type Track,
  type UploadProgress,
  type Vaelo,
  type Video,
} from '../service'
import { contentTypeOf, extensionOf, objectKey } from './fileTypes'
import { probeDuration } from './probeDuration'
import { measureLocally } from './uploadTrack'
import { answerField, errorText, isOk, NetworkFailure, parseJson, transport, UploadError } from './transport'

// Every file upload besides a new track: the same two paths (straight into object storage
// and then a registration call, or one multipart form), differing in key prefix,
// registration body, form fields, answer field and failure text.

interface FamilyMember<R> {
  prefix: string
  /** Where the registration call and the multipart form go. */
  path: string
  /** The answer's field that carries the result; none when the caller needs nothing back. */
  answer?: string
  /** Said when the service gives no reason of its own. */
  failure: (status?: number) => string
  /** Pictures take the direct path only when the page and the service share an origin. */
  picture?: boolean
  /** Track and video forms rely on the browser's cookies and carry no header of ours. */
  cookieForm?: boolean
  progress?: boolean
  registration: (blobUrl: string) => Record<string, unknown>
  form: (form: FormData) => void
  /** What a missing answer field makes of the result. */
  empty?: R
}

export interface FamilyOptions {
  baseUrl?: string
  onProgress?: (progress: UploadProgress) => void
}

async function send<R>(member: FamilyMember<R>, file: File, options: FamilyOptions): Promise<R> {
  const config = getClientConfig()
  const baseUrl = options.baseUrl ?? config.baseUrl
  const direct = config.directUpload && !(member.picture && baseUrl) ? config.directUpload : null
  const onProgress = member.progress ? options.onProgress : undefined
  const fallback = member.failure

  let request
  if (direct) {
    const key = objectKey(member.prefix, file.name)
    const stored = await direct(key, file, { contentType: contentTypeOf(file.name), onProgress })
    request = {
      method: 'POST',
      url: baseUrl + member.path,
      headers: await requestHeaders({ json: true }),
      body: JSON.stringify(member.registration(stored.url)),
      withCredentials: !baseUrl,
    }
  } else {
    const form = new FormData()
    form.append('file', file, file.name)
    member.form(form)
    request = member.cookieForm
      ? { method: 'POST', url: baseUrl + member.path, body: form, withCredentials: true, onProgress }
      : { method: 'POST', url: baseUrl + member.path, headers: await requestHeaders(), body: form, withCredentials: !baseUrl, onProgress }
  }

  let answer
  try {
    answer = await transport()(request)
  } catch (error) {
    if (error instanceof NetworkFailure) throw new UploadError(member.cookieForm && !direct ? 'Network error during upload.' : fallback())
    throw error
  }
  if (!isOk(answer.status)) throw new UploadError(errorText(answer.text) ?? fallback(answer.status))
  if (!member.answer) return member.empty as R
  if (parseJson(answer.text) === undefined) throw new UploadError('Bad server response.')
  const value = answerField(answer.text, member.answer)
  if (value === null || typeof value !== 'object') {
    if ('empty' in member) return member.empty as R
    throw new UploadError('Bad server response.')
  }
  return value as R
}

const fixed = (text: string) => () => text
const trackLike = (status?: number) => (status === undefined ? 'Upload failed.' : `Upload failed (${status}).`)
const appendWhen = (form: FormData, name: string, value: string | number | null | undefined) => {
  if (value !== null && value !== undefined && value !== '') form.append(name, String(value))
}

/** An earlier version of a track; answers the track. */
export async function uploadTrackVersion(trackId: string, file: File, options: FamilyOptions = {}): Promise<Track> {
  // A new version becomes the track's audio: a file that is not audio, or does not decode,
  // is refused here as an upload would be, before anything is sent.
  const measured = await measureLocally(file)
  const durationSeconds = measured.durationSeconds ?? (await probeDuration(file))
  return send<Track>(
    {
      prefix: 'audio',
      path: `/api/tracks/${encodeURIComponent(trackId)}/versions`,
      answer: 'track',
      failure: fixed('Version upload failed.'),
      progress: true,
      registration: (blobUrl) => ({
        blobUrl,
        filename: file.name,
        fileSizeBytes: file.size,
        ...(durationSeconds !== undefined ? { durationSeconds } : {}),
      }),
      form: (form) => appendWhen(form, 'duration', durationSeconds),
    },
    file,
    options,
  )
}

export interface AlternateDetails {
  kind: string
  label?: string | null
}

/** A deliverable (stems, instrumental, Atmos master …) of a track; answers the alternate. */
export async function uploadAlternate(
  trackId: string,
  file: File,
  details: AlternateDetails,
  options: FamilyOptions = {},
): Promise<Alternate> {
  const durationSeconds = await probeDuration(file)
  return send<Alternate>(
    {
      prefix: 'alt',
      path: `/api/tracks/${encodeURIComponent(trackId)}/alternates`,
      answer: 'alternate',
      failure: fixed('Alternate upload failed.'),
      progress: true,
      registration: (blobUrl) => ({
        blobUrl,
        kind: details.kind,
        ...(details.label ? { label: details.label } : {}),
        fileFormat: extensionOf(file.name).toUpperCase(),
        fileSizeBytes: file.size,
        ...(durationSeconds !== undefined ? { durationSeconds } : {}),
      }),
      form: (form) => {
        form.append('kind', details.kind)
        appendWhen(form, 'label', details.label)
        appendWhen(form, 'durationSeconds', durationSeconds)
      },
    },
    file,
    options,
  )
}

/** The file name without its last extension. */
export function titleFromFileName(name: string): string {
  const dot = name.lastIndexOf('.')
  return dot > 0 ? name.slice(0, dot) : name
}

/** A music video, optionally tied to a track; answers the video. */
export function uploadVideo(
  file: File,
  details: { title?: string; trackId?: string | null } = {},
  options: FamilyOptions = {},
): Promise<Video> {
  const title = details.title?.trim() || titleFromFileName(file.name)
  return send<Video>(
    {
      prefix: 'video',
      path: '/api/videos',
      answer: 'video',
      failure: trackLike,
      cookieForm: true,
      progress: true,
      registration: (blobUrl) => ({ blobUrl, title, trackId: details.trackId ?? null }),
      form: (form) => {
        form.append('title', title)
        appendWhen(form, 'trackId', details.trackId)
      },
    },
    file,
    options,
  )
}

const picture = <R>(prefix: string, path: string, failure: string, answer?: string): FamilyMember<R> => ({
  prefix,
  path,
  answer,
  failure: fixed(failure),
  picture: true,
  registration: (blobUrl) => ({ blobUrl }),
  form: () => {},
  empty: undefined as R,
})

/** A track's own artwork; answers the track when the service sends it. */
export function uploadTrackArtwork(trackId: string, file: File, options: FamilyOptions = {}): Promise<Track | undefined> {
  return send(picture<Track | undefined>('art', `/api/tracks/${encodeURIComponent(trackId)}/artwork`, 'Cover upload failed.', 'track'), file, options)
}

/** A vaelo's cover; answers the vaelo when the service sends it. */
export function uploadVaeloCover(vaeloId: string, file: File, options: FamilyOptions = {}): Promise<Vaelo | undefined> {
  return send(picture<Vaelo | undefined>('vaelo-art', `/api/vaelos/${encodeURIComponent(vaeloId)}/cover`, 'Cover upload failed.', 'vaelo'), file, options)
}

/** An artist's picture in the roster. */
export function uploadArtistImage(artistId: string, file: File, options: FamilyOptions = {}): Promise<void> {
  return send(picture<void>('artists', `/api/artists/${encodeURIComponent(artistId)}/image`, 'Image upload failed.'), file, options)
}

/** The member's own avatar. */
export function uploadAvatar(file: File, options: FamilyOptions = {}): Promise<void> {
  return send(picture<void>('avatars', '/api/me/avatar', 'Avatar upload failed.'), file, options)
}
