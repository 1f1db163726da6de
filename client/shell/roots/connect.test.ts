import { describe, expect, it, vi } from 'vitest'
import { checkConnectionKey, MSG_REJECTED, MSG_UNREACHABLE } from './connect'

const answer = (status: number, body: string) => vi.fn(async () => new Response(body, { status }))

describe('checkConnectionKey', () => {
  it('refuses text without the prefix before any request', async () => {
    const fetchFn = answer(200, '{"user":{}}')
    const r = await checkConnectionKey('sk_live_123', 'vaelo_dk_', 'http://svc', fetchFn)
    expect(r).toEqual({ ok: false, requested: false, message: 'That doesn’t look like a vaelo key. It should start with “vaelo_dk_”.' })
    expect(fetchFn).not.toHaveBeenCalled()
  })

  it('trims the key and sends only the Authorization header', async () => {
    const fetchFn = answer(200, '{"user":{"id":"u1"}}')
    const r = await checkConnectionKey('  vaelo_dk_abc \n', 'vaelo_dk_', 'http://svc/', fetchFn)
    expect(r).toEqual({ ok: true, key: 'vaelo_dk_abc' })
    expect(fetchFn).toHaveBeenCalledWith('http://svc/api/me', {
      method: 'GET',
      headers: { Authorization: 'Bearer vaelo_dk_abc' },
      credentials: 'omit',
    })
  })

  it.each([
    [200, '{"user":null}'],
    [200, '{}'],
    [200, 'not json'],
    [401, '{"user":{"id":"u1"},"error":"nope"}'],
    [500, ''],
  ])('treats %i %s as a rejected key', async (status, body) => {
    const r = await checkConnectionKey('vaelo_dk_x', 'vaelo_dk_', 'http://svc', answer(status, body))
    expect(r).toEqual({ ok: false, requested: true, message: MSG_REJECTED })
  })

  it('reports an unreachable service', async () => {
    const fetchFn = vi.fn(async () => {
      throw new TypeError('Failed to fetch')
    })
    const r = await checkConnectionKey('vaelo_dk_x', 'vaelo_dk_', 'http://svc', fetchFn)
    expect(r).toEqual({ ok: false, requested: true, message: MSG_UNREACHABLE })
  })
})
