import { describe, expect, it } from 'vitest'
import { linksToSend } from './links'
import {
  deleteConfirmed,
  fileFacts,
  inboxSummary,
  isUnheard,
  linkText,
  mailtoOf,
  memberActions,
  roleOf,
  shownSubmissions,
  submissionIdOf,
  submissionTrack,
  workspaceActions,
} from './rules'

describe('workspace roles as allowed actions', () => {
  it.each([
    ['owner', { rename: true, invite: true, leave: false, delete: true }],
    ['admin', { rename: true, invite: true, leave: true, delete: false }],
    ['member', { rename: false, invite: false, leave: true, delete: false }],
  ] as const)('%s on the workspace', (viewer, actions) => {
    expect(workspaceActions(viewer)).toEqual(actions)
  })

  it.each([
    // viewer, person, self, may change role / remove
    ['owner', 'admin', false, true],
    ['owner', 'member', false, true],
    ['admin', 'member', false, true],
    ['admin', 'admin', false, true],
    ['admin', 'owner', false, false],
    ['member', 'member', false, false],
    ['admin', 'admin', true, false],
    ['owner', 'owner', true, false],
  ] as const)('%s → %s (self %s): %s', (viewer, person, self, allowed) => {
    expect(memberActions(viewer, person, self)).toEqual({ changeRole: allowed, remove: allowed })
  })

  it('reads an unknown role as the least one', () => {
    expect([roleOf('owner'), roleOf('admin'), roleOf('viewer'), roleOf(undefined)]).toEqual(['owner', 'admin', 'member', 'member'])
  })

  it.each([
    ['Nightbloom', 'Nightbloom', true],
    ['Nightbloom', '  Nightbloom ', true],
    ['Nightbloom', 'nightbloom', false],
    ['Nightbloom', 'Night', false],
    [' ', ' ', false],
  ])('typing %j as %j confirms: %s', (name, typed, ok) => {
    expect(deleteConfirmed(name, typed)).toBe(ok)
  })
})

describe('unheard submissions', () => {
  const list = [
    { id: 'a', savedTrackId: null, createdAt: '2026-03-01T10:00:00Z' },
    { id: 'b', savedTrackId: 'trk_1', createdAt: '2026-03-03T10:00:00Z' },
    { id: 'c', savedTrackId: null, createdAt: '2026-03-02T10:00:00Z' },
  ]

  it.each([
    [[], false, ['b', 'c', 'a']],
    [[], true, ['c', 'a']],
    [['c'], true, ['a']],
    [['a', 'c'], true, []],
    [['a', 'c'], false, ['b', 'c', 'a']],
  ])('heard %j, only unheard %s → %j (newest first, saved ones count as heard)', (heard, only, ids) => {
    expect(shownSubmissions(list, new Set(heard), only).map((s) => s.id)).toEqual(ids)
  })

  it('marks what was neither played nor saved', () => {
    expect(isUnheard({ id: 'x', savedTrackId: null }, new Set())).toBe(true)
    expect(isUnheard({ id: 'x', savedTrackId: null }, new Set(['x']))).toBe(false)
    expect(isUnheard({ id: 'x', savedTrackId: 'trk' }, new Set())).toBe(false)
  })
})

describe('link and list texts', () => {
  it.each([
    ['http://localhost:8787/i/abc123', 'localhost:8787/i/abc123'],
    ['https://vaelo.example/i/xyz/', 'vaelo.example/i/xyz'],
    [undefined, ''],
  ])('the link %s reads %j', (url, text) => {
    expect(linkText(url)).toBe(text)
  })

  const now = new Date('2026-06-01T12:00:00Z')
  it.each([
    [0, null, 'No submissions yet'],
    [1, '2026-05-30T09:00:00Z', '1 submission · newest May 30'],
    [1200, '2025-12-30T09:00:00Z', '1,200 submissions · newest Dec 30, 2025'],
    [3, null, '3 submissions'],
  ])('%i submissions, newest %s: %j', (count, newest, text) => {
    expect(inboxSummary({ submissionCount: count }, newest, now)).toBe(text)
  })

  it.each([
    ['WAV', 4_404_019, '3:12', 'WAV · 4.2 MB · 3:12'],
    ['MP3', 900, null, 'MP3 · 900 B'],
  ])('file facts of a %s', (format, size, length, text) => {
    expect(fileFacts({ fileFormat: format, fileSizeBytes: size }, length)).toBe(text)
  })

  it.each([
    ['ana@example.com', 'mailto:ana@example.com'],
    [' ana+demo@example.com ', 'mailto:ana%2Bdemo@example.com'],
    ['ana?cc=boss@example.com', 'mailto:ana%3Fcc%3Dboss@example.com'],
    ['ana@example.com?cc=x@y.z', null],
    ['not an address', null],
    ['a@b', null],
    ['"x"@example.com', null],
    [null, null],
  ])('the e-mail %j opens %j', (email, href) => {
    expect(mailtoOf(email)).toBe(href)
  })
})

describe('a submission as a player row', () => {
  const sub = {
    id: 'sub9',
    name: 'Ana',
    filename: 'first take.final.wav',
    fileFormat: 'WAV',
    fileSizeBytes: 10,
    audioUrl: 'http://x/a',
    createdAt: '2026-01-01T00:00:00Z',
  }
  it('carries the submission behind "sub_" with neutral artwork and an empty analysis', () => {
    const t = submissionTrack(sub)
    expect(t).toMatchObject({ id: 'sub_sub9', title: 'first take.final', artistName: 'Ana', tagIds: [], artwork: ['#26262c', '#1c1c21', '#2f2f37', '#161519'] })
    expect(t.analysis).toMatchObject({ bpm: null, key: null, status: 'done' })
    expect(submissionIdOf(t.id)).toBe('sub9')
    expect(submissionIdOf('trk_1')).toBe(null)
  })
})

describe('artist links', () => {
  it.each([
    [[{ label: '', url: '' }], { links: [] }],
    [[{ label: 'Site', url: 'example.com/ana' }], { links: [{ label: 'Site', url: 'https://example.com/ana' }] }],
    [[{ label: '', url: 'https://www.example.org/x' }], { links: [{ label: 'example.org', url: 'https://www.example.org/x' }] }],
    [[{ label: 'Bad', url: 'javascript:alert(1)' }], { error: '“javascript:alert(1)” isn’t a web address.' }],
    [[{ label: 'Nothing', url: ' ' }], { error: '“Nothing” needs an address.' }],
  ])('%j → %j', (rows, out) => {
    expect(linksToSend(rows)).toEqual(out)
  })
})
