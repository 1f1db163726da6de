import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { configureClient, setWorkspaceHeader } from '../service'
import { directUpload } from './directUpload'
import { NetworkFailure, setTransport, type TransportAnswer, type TransportRequest } from './transport'
import { uploadAlternate, uploadArtistImage, uploadAvatar, uploadTrackArtwork, uploadTrackVersion, uploadVaeloCover, uploadVideo } from './uploadFamily'
import { finalizeBody, finalizeTrackUpload, multipartTrackUpload, NOT_AUDIO, RefusedFile, uploadTrack } from './uploadTrack'

// The upload operations over a fake network: what each sends, and the plain text each
// failure ends in.

type Answer = TransportAnswer | 'network'
const json = (status: number, body: unknown): TransportAnswer => ({ status, text: JSON.stringify(body) })
const TRACK = { id: 'trk_1', title: 'song' }
// A WAV's opening bytes: enough for the content rule; this Node run has no decoder to go further.
const WAV_START = [0x52, 0x49, 0x46, 0x46, 0x18, 0, 0, 0, 0x57, 0x41, 0x56, 0x45]
const wav = () => new File([new Uint8Array([...WAV_START, ...new Array(20).fill(0)])], 'song.WAV', { type: 'audio/wav' })

let sent: TransportRequest[]
let restore: () => void

/** Answers each request by the first route whose "METHOD path" prefix matches. */
function network(routes: Record<string, Answer>) {
  sent = []
  restore = setTransport(async (request) => {
    sent.push(request)
    const path = request.url.replace(/^https?:\/\/[^/]+/, '')
    const line = `${request.method} ${path}`
    const key = Object.keys(routes).find((r) => line.startsWith(r))
    const answer = key ? routes[key] : json(404, { error: 'no route' })
    if (answer === 'network') throw new NetworkFailure()
    request.onProgress?.({ loaded: 16, total: 32, pct: 0.5 })
    return answer
  })
}

const ok = {
  'POST /api/tracks/r2-presign': json(200, { url: 'https://store.example/put?sig=1' }),
  'PUT /put': { status: 200, text: '' },
  'POST /api/tracks/finalize': json(200, { track: TRACK }),
  'POST /api/tracks/upload': json(200, { track: TRACK }),
}

beforeEach(() => {
  configureClient({ baseUrl: 'https://svc.example', getToken: () => 'vaelo_dk_k', directUpload })
  setWorkspaceHeader('ws_team')
})
afterEach(() => {
  restore?.()
  configureClient({ directUpload: undefined })
  setWorkspaceHeader(null)
})

describe('finalize body', () => {
  it.each([
    [{}, {}],
    [{ peaks: [], durationSeconds: Number.NaN }, {}],
    [{ peaks: [1, 0.5], durationSeconds: 2.5 }, { peaks: [1, 0.5], durationSeconds: 2.5 }],
    [{ durationSeconds: 0 }, { durationSeconds: 0 }],
  ])('measure %o adds %o, never a null', (measure, extra) => {
    const body = finalizeBody('audio/x.wav', wav(), measure)
    expect(body).toEqual({ blobUrl: 'audio/x.wav', filename: 'song.WAV', fileSizeBytes: 32, ...extra })
    expect(JSON.stringify(body)).not.toContain('null')
  })
})

describe('track upload, direct path', () => {
  it('stores the file, then registers the object key in the selected workspace', async () => {
    network(ok)
    const progress: number[] = []
    const track = await finalizeTrackUpload(wav(), { peaks: [1], durationSeconds: 1 }, { onProgress: (p) => progress.push(p.pct) })
    expect(track).toEqual(TRACK)
    const [presign, put, finalize] = sent
    const key = JSON.parse(String(presign.body)).key
    expect(key).toMatch(/^audio\/[0-9a-f-]{36}\.wav$/)
    expect(presign.headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer vaelo_dk_k' })
    expect(put).toMatchObject({ method: 'PUT', url: 'https://store.example/put?sig=1' })
    expect(put.headers).toBeUndefined()
    expect(progress).toContain(0.5)
    expect(finalize.url).toBe('https://svc.example/api/tracks/finalize')
    expect(finalize.headers).toEqual({
      'Content-Type': 'application/json',
      Authorization: 'Bearer vaelo_dk_k',
      'x-vaelo-workspace': 'ws_team',
    })
    expect(finalize.withCredentials).toBe(false)
    expect(JSON.parse(String(finalize.body))).toEqual({
      blobUrl: key,
      filename: 'song.WAV',
      fileSizeBytes: 32,
      peaks: [1],
      durationSeconds: 1,
    })
  })

  it.each<[string, Record<string, Answer>, string]>([
    ['presign refused', { 'POST /api/tracks/r2-presign': json(500, { error: 'boom' }) }, 'Could not start upload.'],
    ['presign unreachable', { 'POST /api/tracks/r2-presign': 'network' }, 'Could not start upload.'],
    ['presign without an address', { 'POST /api/tracks/r2-presign': json(200, {}) }, 'Could not start upload.'],
    ['storage refused', { 'PUT /put': { status: 403, text: '<Error/>' } }, 'Upload failed (403)'],
    ['storage unreachable', { 'PUT /put': 'network' }, 'Upload failed.'],
    ['finalize refused with a reason', { 'POST /api/tracks/finalize': json(415, { error: 'That file type is not supported.' }) }, 'That file type is not supported.'],
    ['finalize refused without one', { 'POST /api/tracks/finalize': { status: 502, text: '<html>' } }, 'Upload failed (502).'],
    ['finalize unreachable', { 'POST /api/tracks/finalize': 'network' }, 'Upload failed.'],
    ['finalize answers no JSON', { 'POST /api/tracks/finalize': { status: 200, text: 'OK' } }, 'Bad server response.'],
    ['finalize answers no track', { 'POST /api/tracks/finalize': json(200, { track: null }) }, 'Bad server response.'],
  ])('%s → %s', async (_, routes, message) => {
    network({ ...ok, ...routes })
    await expect(finalizeTrackUpload(wav(), {})).rejects.toThrow(message)
    // Exactly the text: "Upload failed (403)" has no full stop, the finalize texts do.
    await expect(finalizeTrackUpload(wav(), {})).rejects.toHaveProperty('message', message)
  })

  it('uploads audio it cannot decode here (no decoder in this web view) without peaks or duration', async () => {
    network(ok)
    await uploadTrack(wav())
    const body = JSON.parse(String(sent.find((r) => r.url.endsWith('/finalize'))!.body))
    expect(body).not.toHaveProperty('peaks')
    expect(body).not.toHaveProperty('durationSeconds')
  })

  it('refuses a file whose bytes are not audio before sending anything', async () => {
    network(ok)
    const renamed = new File(['Dear diary, today I made a beat.\n'], 'diary.wav')
    await expect(uploadTrack(renamed)).rejects.toBeInstanceOf(RefusedFile)
    await expect(uploadTrack(renamed)).rejects.toHaveProperty('message', NOT_AUDIO)
    expect(sent).toEqual([])
  })
})

describe('track upload, multipart path', () => {
  beforeEach(() => configureClient({ directUpload: undefined }))

  it('sends the file, peaks and duration with cookies and no header of ours', async () => {
    network(ok)
    await uploadTrack(wav())
    expect(sent).toHaveLength(1)
    await multipartTrackUpload(wav(), { peaks: [0.5, 1], durationSeconds: 3.25 })
    const form = sent[1].body as FormData
    expect(sent[1]).toMatchObject({ url: 'https://svc.example/api/tracks/upload', withCredentials: true })
    expect(sent[1].headers).toBeUndefined()
    expect(form.get('peaks')).toBe('[0.5,1]')
    expect(form.get('duration')).toBe('3.25')
    expect((sent[0].body as FormData).has('peaks')).toBe(false)
  })

  it.each<[Answer, string]>([
    [json(413, { error: 'Too large.' }), 'Too large.'],
    [{ status: 500, text: '' }, 'Upload failed (500).'],
    [{ status: 200, text: 'not json' }, 'Bad server response.'],
    ['network', 'Network error during upload.'],
  ])('%o → %s', async (answer, message) => {
    network({ 'POST /api/tracks/upload': answer })
    await expect(multipartTrackUpload(wav(), {})).rejects.toHaveProperty('message', message)
  })
})

describe('the rest of the family', () => {
  const png = () => new File([new Uint8Array(8)], 'Cover.PNG', { type: 'image/png' })
  // An MP4 box header ("ftyp" at 4): audio by its content.
  const m4a = () => new File([new Uint8Array([0, 0, 0, 12, 0x66, 0x74, 0x79, 0x70, 0x4d, 0x34, 0x41, 0x20])], 'old take.m4a')
  const clip = () => new File([new Uint8Array(8)], 'live.at.home.mov')

  it('registers stored files with their own bodies and headers', async () => {
    network({
      ...ok,
      'POST /api/tracks/trk_1/versions': json(200, { track: TRACK }),
      'POST /api/tracks/trk_1/alternates': json(200, { alternate: { id: 'alt_1' } }),
      'POST /api/videos': json(200, { video: { id: 'vid_1' } }),
    })
    await expect(uploadTrackVersion('trk_1', m4a())).resolves.toEqual(TRACK)
    await expect(uploadAlternate('trk_1', m4a(), { kind: 'instrumental' })).resolves.toEqual({ id: 'alt_1' })
    await expect(uploadVideo(clip(), { trackId: null })).resolves.toEqual({ id: 'vid_1' })
    const registrations = sent.filter((r) => r.method === 'POST' && !r.url.endsWith('r2-presign'))
    const keys = sent.filter((r) => r.url.endsWith('r2-presign')).map((r) => JSON.parse(String(r.body)).key)
    expect(keys.map((k: string) => k.replace(/[0-9a-f-]{36}/, 'U'))).toEqual(['audio/U.m4a', 'alt/U.m4a', 'video/U.mov'])
    expect(registrations.map((r) => JSON.parse(String(r.body)))).toEqual([
      { blobUrl: keys[0], filename: 'old take.m4a', fileSizeBytes: 12 },
      { blobUrl: keys[1], kind: 'instrumental', fileFormat: 'M4A', fileSizeBytes: 12 },
      { blobUrl: keys[2], title: 'live.at.home', trackId: null },
    ])
    for (const r of registrations) expect(r.headers).toMatchObject({ 'x-vaelo-workspace': 'ws_team', Authorization: 'Bearer vaelo_dk_k' })
  })

  it('sends pictures as forms with the key and workspace when the service is another origin', async () => {
    network({
      'POST /api/tracks/trk_1/artwork': json(200, { track: TRACK }),
      'POST /api/vaelos/v_1/cover': json(200, { vaelo: { id: 'v_1' } }),
      'POST /api/artists/a_1/image': json(200, { artist: {} }),
      'POST /api/me/avatar': json(200, { user: {} }),
    })
    await expect(uploadTrackArtwork('trk_1', png())).resolves.toEqual(TRACK)
    await expect(uploadVaeloCover('v_1', png())).resolves.toEqual({ id: 'v_1' })
    await uploadArtistImage('a_1', png())
    await uploadAvatar(png())
    expect(sent).toHaveLength(4)
    for (const r of sent) {
      expect(r.body).toBeInstanceOf(FormData)
      expect(r.headers).toEqual({ Authorization: 'Bearer vaelo_dk_k', 'x-vaelo-workspace': 'ws_team' })
      expect(r.withCredentials).toBe(false)
    }
  })

  it.each<[string, () => Promise<unknown>, string, string]>([
    ['version', () => uploadTrackVersion('trk_1', m4a()), 'POST /api/tracks/trk_1/versions', 'Version upload failed.'],
    ['deliverable', () => uploadAlternate('trk_1', m4a(), { kind: 'stems' }), 'POST /api/tracks/trk_1/alternates', 'Alternate upload failed.'],
    ['video', () => uploadVideo(clip()), 'POST /api/videos', 'Upload failed (500).'],
    ['artwork', () => uploadTrackArtwork('trk_1', png()), 'POST /api/tracks/trk_1/artwork', 'Cover upload failed.'],
    ['cover', () => uploadVaeloCover('v_1', png()), 'POST /api/vaelos/v_1/cover', 'Cover upload failed.'],
    ['artist picture', () => uploadArtistImage('a_1', png()), 'POST /api/artists/a_1/image', 'Image upload failed.'],
    ['avatar', () => uploadAvatar(png()), 'POST /api/me/avatar', 'Avatar upload failed.'],
  ])('a refused %s without a reason says its own text', async (_, run, route, message) => {
    network({ ...ok, [route]: { status: 500, text: '' } })
    await expect(run()).rejects.toHaveProperty('message', message)
    network({ ...ok, [route]: json(409, { error: 'Taken.' }) })
    await expect(run()).rejects.toHaveProperty('message', 'Taken.')
  })
})
