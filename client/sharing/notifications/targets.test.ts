import { describe, expect, it } from 'vitest'
import type { Notification } from '../../service'
import { badgeText, bellTarget, toastTarget } from './targets'

const n = (type: string, extra: Partial<Notification> = {}): Notification => ({
  id: 'n1',
  type,
  title: 't',
  createdAt: '2025-03-01T12:00:00Z',
  ...extra,
})
const received = [
  { slug: 'older', targetType: 'track' as const, targetId: 'trk_2' },
  { slug: 'abc123', targetType: 'track' as const, targetId: 'trk_1' },
  { slug: 'v-slug', targetType: 'vaelo' as const, targetId: 'vlo_1' },
]

describe('notification targets', () => {
  it.each([
    ['share of a received track', n('share', { trackId: 'trk_1' }), '/shared/abc123', '/shared/abc123'],
    ['share of a received vaelo', n('share', { vaeloId: 'vlo_1' }), '/shared/v-slug', '/shared/v-slug'],
    ['share not in the received list', n('share', { trackId: 'trk_9' }), '/shared', '/shared'],
    ['share with nothing named', n('share'), '/shared', '/shared'],
    ['stream of a track', n('stream', { trackId: 'trk_1' }), '/track/trk_1', '/track/trk_1'],
    ['save of a vaelo', n('save', { vaeloId: 'vlo 2' }), '/vaelo/vlo%202', null],
    ['message', n('message'), null, '/messages'],
    ['submission to an inbox', n('inbox'), '/inboxes', '/inboxes'],
    ['announcement', n('announcement'), null, null],
    ['comment on my track at a moment', n('comment', { trackId: 'trk_1', atSeconds: 4.2 }), '/track/trk_1?tab=comments&at=4.2', '/track/trk_1?tab=comments&at=4.2'],
    ['comment on my track, whole song', n('comment', { trackId: 'trk_1', atSeconds: null }), '/track/trk_1?tab=comments', '/track/trk_1?tab=comments'],
    ['comment on a track shared with me', n('comment', { trackId: 'trk_1', shareSlug: 'abc123', atSeconds: 3 }), '/shared/abc123', '/shared/abc123'],
  ])('%s', (_name, notification, bell, toast) => {
    expect(bellTarget(notification, received)).toBe(bell)
    expect(toastTarget(notification, received)).toBe(toast)
  })

  it('a share goes to the shares list while the received list is unknown', () => {
    expect(bellTarget(n('share', { trackId: 'trk_1' }), undefined)).toBe('/shared')
  })

  it.each([
    [0, null],
    [undefined, null],
    [-3, null],
    [1, '1'],
    [9, '9'],
    [10, '9+'],
    [12, '9+'],
  ])('badge for %s is %s', (count, text) => {
    expect(badgeText(count)).toBe(text)
  })
})
