import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest'
import type { Conversation, Friend, Message, MessageAttachment } from '../../service'
import { EMOJI_SET, QUICK_REACTIONS } from './emoji'
import { dialogTitle, createdGroup, isGroupMode, planSend, sendButton, type Draft } from './draft'
import { attachmentTrack } from './proxy'
import { cleanRecipient, conversationTitle, filterConversations, friendSuggestions, peopleLine, recipientsOf } from './titles'

// Day labels, runs and listening windows are local-time rules: they run in New York, across
// the night clocks moved forward (2025-03-09, 02:00 EST → 03:00 EDT).
const zone = process.env.TZ
let thread: typeof import('./thread')
let listening: typeof import('./listening')
beforeAll(async () => {
  process.env.TZ = 'America/New_York'
  vi.resetModules()
  thread = await import('./thread')
  listening = await import('./listening')
})
afterAll(() => {
  if (zone === undefined) delete process.env.TZ
  else process.env.TZ = zone
})

// ICU writes a narrow no-break space before AM/PM; the hand-built text does too.
const time = (clock: string) => new RegExp(`^${clock.replace(' ', '\\s')}`)

function message(id: string, createdAt: string, extra: Partial<Message> = {}): Message {
  return {
    id,
    conversationId: 'c1',
    senderUsername: 'ana',
    senderName: 'Ana',
    mine: false,
    body: id,
    createdAt,
    pinned: false,
    deleted: false,
    attachments: [],
    ...extra,
  }
}

describe('conversationTitle and its fallbacks', () => {
  const group = (extra: Partial<Conversation>) => ({ isGroup: true, ...extra }) as Conversation
  const direct = (extra: Partial<Conversation>) => ({ isGroup: false, ...extra }) as Conversation
  it.each([
    ['named group, trimmed', group({ name: '  Mix notes ', members: [{ name: 'Bob', username: 'bob' }] }), 'Mix notes'],
    ['blank name → members', group({ name: '  ', members: [{ name: 'Bob', username: 'bob' }, { name: '', username: 'cy' }] }), 'Bob, @cy'],
    ['member without name or username', group({ name: null, members: [{ name: '', username: '' }] }), 'Someone'],
    ['no name, no members', group({ name: null, members: null }), 'Group'],
    ['direct with a name', direct({ otherName: 'Bob B', otherUsername: 'bob' }), 'Bob B'],
    ['direct without a name', direct({ otherName: null, otherUsername: 'bob' }), '@bob'],
    ['direct with nobody', direct({}), 'Unknown'],
  ])('%s', (_, c, title) => expect(conversationTitle(c)).toBe(title))

  it.each([
    [{ isGroup: true, members: [{ name: 'a', username: 'a' }, { name: 'b', username: 'b' }, { name: 'c', username: 'c' }] }, '4 people'],
    [{ isGroup: true, members: [] }, '1 person'],
    [{ isGroup: false, otherUsername: 'bob' }, '@bob'],
  ])('people line %#', (c, line) => expect(peopleLine(c as Conversation)).toBe(line))

  it('searches title, username and preview in the service’s order', () => {
    const list = [
      { id: '1', isGroup: false, otherName: 'Bob', otherUsername: 'bobby', lastMessagePreview: 'hi' },
      { id: '2', isGroup: true, name: 'Label team', lastMessagePreview: 'You: the MIX is up' },
      { id: '3', isGroup: false, otherName: 'Cy', otherUsername: 'cy', lastMessagePreview: 'mix?' },
    ] as Conversation[]
    expect(filterConversations(list, '  MIX ').map((c) => c.id)).toEqual(['2', '3'])
    expect(filterConversations(list, 'bobby').map((c) => c.id)).toEqual(['1'])
    expect(filterConversations(list, ' ')).toBe(list)
  })
})

describe('recipients', () => {
  it.each([
    [[], '@ana', undefined, ['ana']],
    [['ana'], ' @Ana ', undefined, ['ana']],
    [['ana', 'bob'], '', undefined, ['ana', 'bob']],
    [['ana'], '@@x', undefined, ['ana', '@x']],
    [['ana'], 'cy', 'dee', ['dee']],
    [[], '   ', undefined, []],
  ])('%j + %j (fixed %s) → %j', (chips, typed, fixed, out) => expect(recipientsOf(chips, typed, fixed)).toEqual(out))

  it('cleans one leading @', () => expect(cleanRecipient('  @@bob ')).toBe('@bob'))

  it('suggests friends with a username, not chosen, matching name or username, at most six', () => {
    const friends = [
      { id: '0', username: '', displayName: 'No handle' },
      { id: '1', username: 'ana', displayName: 'Ana Lima' },
      { id: '2', username: 'bob', displayName: 'Robert' },
      ...Array.from({ length: 8 }, (_, i) => ({ id: `x${i}`, username: `rob${i}`, displayName: null })),
    ] as Friend[]
    expect(friendSuggestions(friends, '@ROB', ['rob0']).map((f) => f.username)).toEqual(['bob', 'rob1', 'rob2', 'rob3', 'rob4', 'rob5'])
    expect(friendSuggestions(friends, 'lima', []).map((f) => f.username)).toEqual(['ana'])
  })
})

describe('the new-message dialog', () => {
  const draft = (extra: Partial<Draft>): Draft => ({ chips: [], typed: '', text: '', songs: 0, vaelos: 0, files: 0, ...extra })
  it.each([
    // [case, draft, running, title, enabled, label]
    ['typed name and text → direct', draft({ typed: '@ana', text: 'hi' }), false, 'New message', true, 'Send'],
    ['nobody yet', draft({ text: 'hi' }), false, 'New message', false, 'Send'],
    ['one chip, no content', draft({ chips: ['ana'] }), false, 'New message', false, 'Send'],
    ['two chips, no text', draft({ chips: ['ana', 'bob'] }), false, 'New group', true, 'Create group'],
    ['two chips and a text', draft({ chips: ['ana'], typed: 'bob', text: 'yo' }), false, 'New group', true, 'Create & send'],
    ['creating', draft({ chips: ['ana', 'bob'] }), true, 'New group', false, 'Creating…'],
    ['sending to a group', draft({ chips: ['ana', 'bob'], songs: 1 }), true, 'New group', false, 'Sending…'],
    ['a conversation, only a file', draft({ conversationId: 'c1', files: 1 }), false, 'Add to conversation', true, 'Send'],
    ['a conversation, blank text', draft({ conversationId: 'c1', text: '  ' }), false, 'Add to conversation', false, 'Send'],
    ['fixed recipient with chips is never a group', draft({ fixedRecipient: 'ana', chips: ['bob', 'cy'], text: 'x' }), false, 'New message', true, 'Send'],
  ])('%s', (_, d, running, title, enabled, label) => {
    expect(dialogTitle(d)).toBe(title)
    expect(sendButton(d, running)).toEqual({ enabled, label })
  })

  it('plans each press; a retry uses the group made by the failed one', () => {
    const group = draft({ chips: ['ana', 'bob'], text: 'hi' })
    expect(planSend(group, '', null)).toEqual({ createGroup: { name: '', usernames: ['ana', 'bob'] }, send: true })
    const made = createdGroup('cnv_1', ['ana', 'bob'])
    expect(planSend(group, '', made)).toEqual({ conversationId: 'cnv_1', send: true })
    expect(planSend(draft({ chips: ['Bob', 'ana'] }), 'x', made)).toEqual({ conversationId: 'cnv_1', send: false })
    // Other people make another group.
    expect(planSend(draft({ chips: ['ana', 'cy'] }), '', made)).toMatchObject({ createGroup: { usernames: ['ana', 'cy'] } })
    expect(planSend(draft({ typed: '@ana', text: 'x' }), '', null)).toEqual({ toUsername: 'ana', send: true })
    expect(planSend(draft({ conversationId: 'c9', text: 'x' }), '', null)).toEqual({ conversationId: 'c9', send: true })
    expect(planSend(draft({ text: 'x' }), '', null)).toEqual({ error: 'Add a recipient.' })
    expect(isGroupMode(draft({ conversationId: 'c', chips: ['a', 'b'] }))).toBe(false)
  })
})

describe('thread layout in New York', () => {
  it('labels each local day and breaks runs at midnight, across the night clocks move', () => {
    const list = [
      message('a', '2025-03-09T04:59:00Z'), // 23:59 EST, Mar 8
      message('b', '2025-03-09T05:01:00Z'), // 00:01 EST, Mar 9
      message('c', '2025-03-09T06:30:00Z'), // 1:30 EST
      message('d', '2025-03-09T07:30:00Z'), // 3:30 EDT: an hour of clock, same run
      message('e', '2025-03-10T03:59:00Z', { mine: true, senderUsername: 'me' }), // 23:59 EDT, Mar 9
    ]
    const rows = thread.layoutThread(list, true)
    expect(rows.map((r) => (r.kind === 'day' ? r.label.replace(/, \d{4}$/, '') : r.key))).toEqual(['Mar 8', 'a', 'Mar 9', 'b', 'c', 'd', 'e'])
    const flags = Object.fromEntries(rows.flatMap((r) => (r.kind === 'message' ? [[r.key, [r.showName, r.showAvatar, r.showTime]]] : [])))
    expect(flags).toEqual({
      a: [true, true, true],
      b: [true, false, false],
      c: [false, false, false],
      d: [false, true, true],
      e: [false, false, true],
    })
    expect(thread.timeText('2025-03-09T06:30:00Z')).toMatch(time('1:30 AM'))
    expect(thread.timeText('2025-03-09T07:30:00Z')).toMatch(time('3:30 AM'))
    expect(thread.timeText('2025-03-09T16:05:00Z')).toMatch(time('12:05 PM'))
    expect(thread.timeText('2025-03-09T04:00:00Z')).toMatch(time('11:00 PM'))
  })

  it('keeps deleted messages in place and out of runs; a direct thread shows no names', () => {
    const list = [message('a', '2025-06-01T15:00:00Z'), message('x', '2025-06-01T15:01:00Z', { deleted: true, body: null }), message('b', '2025-06-01T15:02:00Z')]
    const rows = thread.layoutThread(list, false).filter((r) => r.kind === 'message')
    expect(rows.map((r) => r.kind === 'message' && [r.key, r.showName, r.showAvatar])).toEqual([
      ['a', false, true],
      ['x', false, true],
      ['b', false, true],
    ])
  })

  it('marks the member’s latest standing message read, and shows its time inside a run', () => {
    const mine = (id: string, at: string, extra: Partial<Message> = {}) => message(id, at, { mine: true, senderUsername: 'me', ...extra })
    const list = [
      mine('m1', '2025-06-01T15:00:00Z', { readAt: '2025-06-01T15:05:00Z' }),
      mine('m2', '2025-06-01T15:01:00Z', { readAt: '2025-06-01T15:05:00Z', editedAt: '2025-06-01T15:02:00Z' }),
      mine('m3', '2025-06-01T15:02:00Z', { deleted: true }),
      message('o', '2025-06-01T15:03:00Z'),
    ]
    expect(thread.lastReadId(list)).toBe('m2')
    const m2 = thread.layoutThread(list, false).find((r) => r.key === 'm2')
    expect(m2).toMatchObject({ showTime: true, read: true })
    expect(thread.timeLine(list[1]!, true)).toMatch(/^11:01\sAM · Edited · Read$/)
    expect(thread.lastReadId([...list, mine('m4', '2025-06-01T15:09:00Z')])).toBeNull()
  })

  it('lists pinned messages still standing', () => {
    const list = [message('a', '2025-06-01T15:00:00Z', { pinned: true }), message('b', '2025-06-01T15:00:00Z', { pinned: true, body: null }), message('c', '2025-06-01T15:00:00Z', { pinned: true, deleted: true })]
    expect(thread.pinnedLines(list)).toEqual([
      { id: 'a', text: 'a' },
      { id: 'b', text: 'Attachment' },
    ])
  })
})

describe('listening windows, worked out at send time in New York', () => {
  const now = new Date('2025-03-08T17:00:00Z') // noon EST, the day before the clocks move
  it.each([
    ['forever', '', null],
    ['24h', '', '2025-03-09T17:00:00.000Z'], // 24 hours, so 1 PM EDT on the wall clock
    ['7d', '', '2025-03-15T17:00:00.000Z'],
    ['custom', '2025-03-09T12:00', '2025-03-09T16:00:00.000Z'], // noon EDT
    ['custom', '2025-03-08T12:00', '2025-03-08T17:00:00.000Z'], // noon EST
    ['custom', '2025-03-09T02:30', '2025-03-09T07:30:00.000Z'], // a time the night skips reads as 3:30 EDT
    ['custom', '', null],
    ['custom', 'soon', null],
  ] as const)('%s %j → %s', (window, customAt, iso) => {
    expect(listening.accessExpiresAt({ window, customAt }, now)).toBe(iso)
  })

  it('describes access on a card', () => {
    const at = new Date('2025-03-01T12:00:00Z')
    expect(listening.expiryLine({ accessExpiresAt: '2025-03-09T17:00:00Z', allowReshare: true }, at)).toBe('expires Mar 9 · forwardable')
    expect(listening.expiryLine({ accessExpiresAt: null, allowReshare: false }, at)).toBe('no expiry · locked')
    expect(listening.newPendingSong({ id: 't', title: 'T', artistName: 'A' })).toMatchObject({ window: 'forever', customAt: '', allowReshare: false })
  })
})

describe('attachment player proxy', () => {
  const song: MessageAttachment = {
    id: 'att_9',
    kind: 'song',
    expired: false,
    track: { title: 'Low Tide', artistName: 'Ana', artwork: ['#1', '#2', '#3', '#4'], artworkUrl: 'http://s/c.png', durationSeconds: 181 },
    audioUrl: 'http://s/a.wav',
    accessExpiresAt: '2025-03-09T17:00:00Z',
    allowReshare: false,
  }
  it('plays a song with a track and an address, under the attachment’s id', () => {
    const now = new Date('2025-01-01T00:00:00Z')
    expect(attachmentTrack(song, now)).toMatchObject({
      id: 'att_att_9',
      title: 'Low Tide',
      artwork: ['#1', '#2', '#3', '#4'],
      artworkUrl: 'http://s/c.png',
      audioUrl: 'http://s/a.wav',
      durationSeconds: 181,
      fileFormat: 'WAV',
      fileSizeBytes: 0,
      status: 'master',
      isExplicit: false,
      addedAt: '2025-03-09T17:00:00Z',
      tagIds: [],
      analysis: { bpm: null, key: null, scale: null, camelot: null, energy: null, status: 'done' },
    })
    expect(attachmentTrack({ ...song, accessExpiresAt: null }, now)?.addedAt).toBe('2025-01-01T00:00:00.000Z')
  })
  it.each([
    ['without an address', { audioUrl: null }],
    ['without its track', { track: null }],
    ['not a song', { kind: 'file' as const }],
  ])('has none %s', (_, change) => expect(attachmentTrack({ ...song, ...change })).toBeNull())
})

describe('emoji', () => {
  it('keeps the bar’s six and the grid’s 67, each once', () => {
    expect(QUICK_REACTIONS.join(' ')).toBe('❤️ 👍 👎 😂 ‼️ 🔥')
    expect(EMOJI_SET).toHaveLength(67)
    expect(new Set(EMOJI_SET).size).toBe(67)
    expect([EMOJI_SET[0], EMOJI_SET[66]]).toEqual(['😀', '📌'])
  })
})
