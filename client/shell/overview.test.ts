import { describe, expect, it } from 'vitest'
import { greeting, needsYouLine, needsYouToday } from './overview'

describe('greeting', () => {
  it.each([
    [0, { displayName: 'Ada Lovelace' }, 'Up late, Ada.'],
    [4, { displayName: '  ', username: 'ada' }, 'Up late, ada.'],
    [5, null, 'Good morning, there.'],
    [11, { username: 'x' }, 'Good morning, x.'],
    [12, { displayName: 'Mo' }, 'Good afternoon, Mo.'],
    [17, { displayName: 'Mo' }, 'Good afternoon, Mo.'],
    [18, { displayName: 'Mo' }, 'Good evening, Mo.'],
    [23, {}, 'Good evening, there.'],
  ])('%i h %j → %s', (hour, user, text) => {
    expect(greeting(hour, user)).toBe(text)
  })
})

describe('needsYouToday', () => {
  const conversations = [
    { id: 'c0', unreadCount: 0, otherName: 'Read' },
    { id: 'c1', unreadCount: 2, isGroup: true, name: '', lastMessagePreview: '' },
    { id: 'c2', unreadCount: 1, otherName: 'Kim', lastMessagePreview: 'hey' },
    { id: 'c3', unreadCount: 1, otherUsername: 'lee', lastMessagePreview: 'yo' },
    { id: 'c4', unreadCount: 5, otherName: 'Fourth' },
  ]
  const shares = [
    { id: 's1', slug: 'sl 1', targetType: 'track', targetId: 't 1', target: { title: 'Song' }, sharedByUsername: 'kim' },
    { id: 's2', slug: 'sl2', targetType: 'vaelo', targetId: 'v1', target: null, sharedByUsername: 'lee' },
  ]
  const notifications = [
    { id: 'n1', type: 'stream', title: 'Played', body: 'x', trackId: 't9', readAt: null },
    { id: 'n2', type: 'message', title: 'Msg', readAt: null },
    { id: 'n3', type: 'save', title: 'Read', readAt: '2025-01-01' },
  ]

  it('takes up to three of each kind in order and cuts the list at six', () => {
    const items = needsYouToday(conversations, shares, notifications)
    expect(items.map((i) => i.key)).toEqual(['c:c1', 'c:c2', 'c:c3', 's:s1', 's:s2', 'n:n1'])
    expect(items.map((i) => i.title)).toEqual([
      'Group messaged you', 'Kim messaged you', '@lee messaged you', '@kim shared Song', '@lee shared a vaelo', 'Played',
    ])
    expect(items[0]).toMatchObject({ subtitle: '2 unread', action: 'Reply', route: '/messages' })
    expect(items[3]).toMatchObject({ subtitle: 'track · review', action: 'Review', route: '/shared/sl%201' })
    expect(items[5]).toMatchObject({ action: 'Open', route: '/track/t9' })
  })

  it('routes notifications without a track to messages or shares', () => {
    const items = needsYouToday(null, undefined, notifications)
    expect(items.map((i) => i.route)).toEqual(['/track/t9', '/messages'])
    expect(needsYouToday([], [], [{ id: 'n', type: 'friend', title: 'F' }])[0].route).toBe('/shared')
  })

  it('routes a share notice to the received share, never to the sender’s own track page', () => {
    const notice = (trackId: string) => [{ id: 'n', type: 'share', title: 'Shared', trackId }]
    expect(needsYouToday([], shares, notice('t 1'))[2].route).toBe('/shared/sl%201')
    expect(needsYouToday([], [], notice('t 1'))[0].route).toBe('/shared')
  })

  it.each([
    [0, 'You’re all caught up'],
    [1, '1 thing needs you today'],
    [4, '4 things need you today'],
  ])('%i → %s', (n, line) => {
    expect(needsYouLine(n)).toBe(line)
  })
})
