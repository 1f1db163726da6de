import { describe, expect, it } from 'vitest'
import {
  START_FORM,
  canSubmit,
  limitDigits,
  limitValue,
  linkResultLine,
  openingChoices,
  pitchModeOf,
  pitchSubtitle,
  resetForm,
  shareBody,
  shareLink,
  type ShareForm,
} from './shareBody'

const track = { targetType: 'track' as const, targetId: 't1' }
const form = (change: Partial<ShareForm>): ShareForm => ({ ...START_FORM, ...change })

describe('share body', () => {
  it('sends every field, member mode: trimmed name with one "@" dropped, follow-up in 14 days, no limit or password', () => {
    expect(
      shareBody(track, form({ mode: 'member', recipient: '@maya ', followUp: true, permission: 'download', expiryDays: 7, limit: '5', password: 'pw', watermark: true })),
    ).toEqual({
      targetType: 'track',
      targetId: 't1',
      toUsername: 'maya',
      permission: 'download',
      expiresInDays: 7,
      maxUses: null,
      scope: { credits: false, releaseInfo: false, lyrics: false, splits: false, clearance: false },
      watermark: true,
      theme: null,
      password: null,
      followUpDays: 14,
    })
  })

  it('sends a link with its trimmed password and limit, never a recipient or follow-up', () => {
    const body = shareBody({ targetType: 'vaelo', targetId: 'v1' }, form({ mode: 'link', recipient: 'bob', followUp: true, password: '  s3cret ', limit: '10', expiryDays: 0 }))
    expect(body).toMatchObject({ targetType: 'vaelo', toUsername: null, password: 's3cret', maxUses: 10, expiresInDays: null, followUpDays: null })
  })

  it.each<[string, Partial<ShareForm>, Partial<ReturnType<typeof shareBody>>]>([
    ['blank password', { mode: 'link', password: '   ' }, { password: null }],
    ['blank limit', { mode: 'link', limit: '' }, { maxUses: null }],
    ['zero limit is no limit', { mode: 'link', limit: '0' }, { maxUses: null }],
    ['follow-up off', { mode: 'member', recipient: 'a', followUp: false }, { followUpDays: null }],
    ['"@@x" keeps the second "@"', { mode: 'member', recipient: ' @@x' }, { toUsername: '@x' }],
    ['midnight, no accent → no theme', { surface: 'midnight', accent: null }, { theme: null }],
    ['paper, no accent → surface only', { surface: 'paper', accent: null }, { theme: { surface: 'paper' } }],
    ['midnight with an accent', { surface: 'midnight', accent: '#22c55e' }, { theme: { accent: '#22c55e', surface: 'midnight' } }],
    ['24 hours', { expiryDays: 1 }, { expiresInDays: 1 }],
    ['never', { expiryDays: 0 }, { expiresInDays: null }],
  ])('%s', (_, change, expected) => {
    const body = shareBody(track, form(change))
    expect(body).toMatchObject(expected)
    expect(Object.keys(body)).toHaveLength(11)
  })

  it.each([
    ['1a0', '10', 10],
    ['', '', null],
    ['abc', '', null],
    ['00012', '00012', 12],
    // Far more digits than an exact number holds: cut at seven, never Infinity or a lost limit.
    ['9'.repeat(400), '9999999', 9999999],
    ['1e309', '1309', 1309],
    ['-5', '5', 5],
  ])('limit typed %j keeps %j and sends %j', (typed, kept, sent) => {
    expect(limitDigits(typed)).toBe(kept)
    expect(limitValue(typed)).toBe(sent)
  })

  it('needs a name in member mode, nothing in link mode, and nothing while sending', () => {
    expect(canSubmit(form({ mode: 'member', recipient: ' @ ' }), false)).toBe(false)
    expect(canSubmit(form({ mode: 'member', recipient: 'bob' }), false)).toBe(true)
    expect(canSubmit(form({ mode: 'member', recipient: 'bob' }), true)).toBe(false)
    expect(canSubmit(form({ mode: 'link' }), false)).toBe(true)
  })

  it('resets everything but mode, permission and expiry', () => {
    const used = form({ mode: 'link', recipient: 'x', followUp: true, permission: 'download', expiryDays: 30, scope: { ...START_FORM.scope, lyrics: true }, watermark: true, password: 'p', surface: 'sky', accent: '#f43f5e', limit: '3' })
    expect(resetForm(used)).toEqual({ ...START_FORM, mode: 'link', permission: 'download', expiryDays: 30 })
  })
})

describe('opening choices and wording', () => {
  const off = { credits: false, releaseInfo: false, lyrics: false, splits: false, clearance: false }
  it.each([
    ['before the member is known', undefined, { permission: 'stream', expiryDays: 1, scope: off }],
    ['sync: credits and clearance', { workflow: 'sync', defaultSharePermission: 'download', defaultShareExpiryDays: 0 }, { permission: 'download', expiryDays: 0, scope: { ...off, credits: true, clearance: true } }],
    ['label: credits and release details', { workflow: 'label', defaultShareExpiryDays: 30 }, { permission: 'stream', expiryDays: 30, scope: { ...off, credits: true, releaseInfo: true } }],
    ['manager: nothing on', { workflow: 'manager', defaultShareExpiryDays: 7 }, { expiryDays: 7, scope: off }],
    ['an unknown expiry falls back to 24 hours', { defaultShareExpiryDays: 5 }, { expiryDays: 1, scope: off }],
  ] as const)('%s', (_, settings, expected) => {
    expect(openingChoices(settings as never)).toMatchObject(expected)
  })

  it.each([
    ['sync', true, 'Pitching for sync consideration'],
    ['manager', true, 'Pitching on behalf of your roster'],
    ['label', true, 'Pitching on behalf of your roster'],
    ['producer', false, null],
    [undefined, false, null],
  ])('%s → pitch mode %s', (workflow, pitch, subtitle) => {
    expect(pitchModeOf({ workflow })).toBe(pitch)
    expect(pitchSubtitle({ workflow })).toBe(subtitle)
  })

  it.each([
    ['download', 7, 'Download allowed · expires in 7d'],
    ['stream', 0, 'Stream only · no expiry'],
    ['stream', 1, 'Stream only · expires in 1d'],
  ] as const)('%s %i → %s', (permission, days, line) => {
    expect(linkResultLine(permission, days)).toBe(line)
  })

  it('builds the public link on the service origin', () => {
    expect(shareLink('https://vaelo.example/', 'aB_9')).toBe('https://vaelo.example/s/aB_9')
  })
})
