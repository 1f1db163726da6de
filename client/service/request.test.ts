import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { api, sendFeedback, sendMessage } from './api'
import { configureClient, setWorkspaceHeader } from './config'
import { ConnectionKeyStore, KEY_STORAGE_KEY } from './keyStore'
import { absolutizeApiUrls, ApiError, apiRequest, authHeaders, requestHeaders } from './request'

interface Sent {
  url: string
  init: RequestInit
}

let sent: Sent[]
let answer: () => Response

function json(status: number, body: unknown): Response {
  return new Response(typeof body === 'string' ? body : JSON.stringify(body), { status })
}

beforeEach(() => {
  sent = []
  answer = () => json(200, {})
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    sent.push({ url, init })
    return answer()
  })
  configureClient({ baseUrl: 'https://svc.test/', getToken: async () => 'vaelo_dk_abc' })
  setWorkspaceHeader(null)
})

afterEach(() => {
  vi.unstubAllGlobals()
})

const headersOf = (i = 0) => sent[i].init.headers as Record<string, string>

describe('apiRequest', () => {
  it('joins a base given with a trailing slash and the path with exactly one slash', async () => {
    await apiRequest('/api/me')
    expect(sent[0].url).toBe('https://svc.test/api/me')
    expect(sent[0].init.method).toBe('GET')
  })

  it('sends JSON type, then key and workspace, and lets the caller override; no cookies to the service', async () => {
    setWorkspaceHeader('ws_1')
    await apiRequest('/api/tracks/t1', {
      method: 'PATCH',
      body: '{"title":"x"}',
      headers: { 'Content-Type': 'text/plain', 'X-Extra': '1' },
    })
    expect(Object.entries(headersOf())).toEqual([
      ['Content-Type', 'text/plain'],
      ['Authorization', 'Bearer vaelo_dk_abc'],
      ['x-vaelo-workspace', 'ws_1'],
      ['X-Extra', '1'],
    ])
    expect(sent[0].init.credentials).toBe('omit')
    expect(sent[0].init.body).toBe('{"title":"x"}')
  })

  it('sends cookies and leaves answers alone when talking to its own origin', async () => {
    configureClient({ baseUrl: '' })
    answer = () => json(200, { track: { audioUrl: '/api/media/a' } })
    const result = await apiRequest<{ track: { audioUrl: string } }>('/api/tracks/t1')
    expect(sent[0].url).toBe('/api/tracks/t1')
    expect(sent[0].init.credentials).toBe('include')
    expect(result.track.audioUrl).toBe('/api/media/a')
  })

  it.each([
    ['no getter', undefined],
    ['a getter answering nothing', async () => null],
    ['a failing getter', async () => Promise.reject(new Error('locked'))],
  ])('sends no key with %s', async (_name, getToken) => {
    configureClient({ getToken })
    expect(await authHeaders()).toEqual({})
  })

  it.each([
    [500, { error: 'Disk full' }, 'Disk full'],
    [500, { error: 42 }, 'Request failed (500)'],
    [404, 'not json at all', 'Request failed (404)'],
    [403, ['error'], 'Request failed (403)'],
    [401, '', 'Request failed (401)'],
  ])('turns a %i answer %j into ApiError "%s"', async (status, body, message) => {
    answer = () => json(status, body)
    const error = await apiRequest('/api/me').catch((e: unknown) => e)
    expect(error).toBeInstanceOf(ApiError)
    expect(error).toMatchObject({ name: 'ApiError', message, status })
  })

  it('lets a network failure through unchanged', async () => {
    const failure = new TypeError('Failed to fetch')
    vi.stubGlobal('fetch', async () => Promise.reject(failure))
    await expect(apiRequest('/api/me')).rejects.toBe(failure)
  })
})

describe('absolutizeApiUrls', () => {
  it('completes every text beginning with /api/, at any depth, and nothing else', () => {
    const value = {
      track: {
        audioUrl: '/api/media/a.wav',
        title: '/api/ looks like a path',
        list: ['/api/x', 'api/y', 'https://cdn.test/api/z'],
        nested: [{ fileUrl: '/api/files/1' }],
        n: 3,
        none: null,
        flag: true,
      },
    }
    const result = absolutizeApiUrls(value, 'https://svc.test')
    expect(result).toBe(value)
    expect(result).toEqual({
      track: {
        audioUrl: 'https://svc.test/api/media/a.wav',
        title: 'https://svc.test/api/ looks like a path',
        list: ['https://svc.test/api/x', 'api/y', 'https://cdn.test/api/z'],
        nested: [{ fileUrl: 'https://svc.test/api/files/1' }],
        n: 3,
        none: null,
        flag: true,
      },
    })
  })

  it('returns the answer unchanged without a base', () => {
    expect(absolutizeApiUrls({ a: '/api/x' }, '')).toEqual({ a: '/api/x' })
    expect(absolutizeApiUrls('/api/x', 'https://svc.test')).toBe('https://svc.test/api/x')
  })
})

describe('requestHeaders for calls outside apiRequest', () => {
  it('orders content type, key, workspace, and can leave the workspace out', async () => {
    setWorkspaceHeader('ws_9')
    expect(Object.keys(await requestHeaders({ json: true }))).toEqual([
      'Content-Type',
      'Authorization',
      'x-vaelo-workspace',
    ])
    expect(await requestHeaders({ workspace: false })).toEqual({ Authorization: 'Bearer vaelo_dk_abc' })
  })
})

describe('operations', () => {
  it('send their method and JSON body and return the named field', async () => {
    answer = () => json(200, { track: { id: 't 1', artworkUrl: '/api/art/1' } })
    const track = await api.updateTrack('t 1', { title: 'New' })
    expect(sent[0].url).toBe('https://svc.test/api/tracks/t%201')
    expect(sent[0].init.method).toBe('PATCH')
    expect(JSON.parse(sent[0].init.body as string)).toEqual({ title: 'New' })
    expect(track).toEqual({ id: 't 1', artworkUrl: 'https://svc.test/api/art/1' })
  })

  it('encode path parameters so an id cannot reach another path', async () => {
    answer = () => json(200, { profile: {} })
    await api.profile('../me?x=1')
    expect(sent[0].url).toBe('https://svc.test/api/users/..%2Fme%3Fx%3D1')
    await api.checkUsername('a b&c')
    expect(sent[1].url).toBe('https://svc.test/api/auth/onboarding?username=a%20b%26c')
  })

  it('read an empty user from me as none, and fail (not as ApiError) on an OK answer that is not JSON', async () => {
    answer = () => json(200, { user: null })
    expect(await api.me()).toBeNull()
    answer = () => json(200, '<html>')
    const error = await api.me().catch((e: unknown) => e)
    expect(error).toBeInstanceOf(Error)
    expect(error).not.toBeInstanceOf(ApiError)
  })
})

describe('multipart', () => {
  it('sendMessage posts a payload with defaults and one part per file, without a JSON type', async () => {
    setWorkspaceHeader('ws_2')
    answer = () => json(200, { message: { id: 'm1', conversationId: 'c1', attachments: [{ fileUrl: '/api/f/1' }] } })
    const file = new File(['abc'], 'notes.txt', { type: 'text/plain' })
    const message = await sendMessage({ toUsername: 'kim', songs: [{ trackId: 't1', accessExpiresAt: null, allowReshare: false }] }, [file, file])
    expect(sent[0].url).toBe('https://svc.test/api/messages')
    expect(sent[0].init.method).toBe('POST')
    expect(sent[0].init.credentials).toBe('omit')
    expect(headersOf()).toEqual({ Authorization: 'Bearer vaelo_dk_abc', 'x-vaelo-workspace': 'ws_2' })
    const form = sent[0].init.body as FormData
    expect(JSON.parse(form.get('payload') as string)).toEqual({
      toUsername: 'kim',
      conversationId: null,
      body: null,
      replyTrackId: null,
      replyToId: null,
      songs: [{ trackId: 't1', accessExpiresAt: null, allowReshare: false }],
      vaelos: [],
    })
    expect(form.getAll('file')).toHaveLength(2)
    expect((form.get('file') as File).name).toBe('notes.txt')
    expect(message.attachments[0].fileUrl).toBe('https://svc.test/api/f/1')
  })

  it.each([
    [{ error: 'Recipient not found' }, 'Recipient not found'],
    [{}, 'Request failed (422)'],
  ])('sendMessage fails with the service text or the fallback', async (body, message) => {
    answer = () => json(422, body)
    await expect(sendMessage({ conversationId: 'c1', body: 'hi' })).rejects.toMatchObject({ message, status: 422 })
  })

  it('sendFeedback sends path only when given and one image part per picture', async () => {
    const image = new File(['png'], 'shot.png', { type: 'image/png' })
    await sendFeedback({ subject: 'Bug', message: 'It broke', images: [image, image] })
    await sendFeedback({ subject: 'Idea', message: 'More', path: '/library' })
    const [first, second] = sent.map((s) => s.init.body as FormData)
    expect([...first.keys()]).toEqual(['subject', 'message', 'image', 'image'])
    expect(second.get('path')).toBe('/library')
    answer = () => json(500, { error: 'Nope' })
    await expect(sendFeedback({ subject: 's', message: 'm' })).rejects.toMatchObject({ message: 'Nope', status: 500 })
  })
})

describe('ConnectionKeyStore', () => {
  afterEach(() => {
    vi.unstubAllGlobals()
  })

  it('stores, reads and clears the key under its own name', () => {
    const items = new Map<string, string>()
    vi.stubGlobal('localStorage', {
      getItem: (k: string) => items.get(k) ?? null,
      setItem: (k: string, v: string) => items.set(k, v),
      removeItem: (k: string) => items.delete(k),
    })
    expect(ConnectionKeyStore.readKey()).toBeNull()
    ConnectionKeyStore.saveKey('vaelo_dk_1')
    expect(items.get(KEY_STORAGE_KEY)).toBe('vaelo_dk_1')
    expect(ConnectionKeyStore.readKey()).toBe('vaelo_dk_1')
    ConnectionKeyStore.clearKey()
    expect(ConnectionKeyStore.readKey()).toBeNull()
  })

  it('swallows a failing storage', () => {
    const fail = () => {
      throw new Error('SecurityError')
    }
    vi.stubGlobal('localStorage', { getItem: fail, setItem: fail, removeItem: fail })
    expect(ConnectionKeyStore.readKey()).toBeNull()
    expect(() => ConnectionKeyStore.saveKey('k')).not.toThrow()
    expect(() => ConnectionKeyStore.clearKey()).not.toThrow()
  })
})
