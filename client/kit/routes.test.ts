import { describe, expect, it } from 'vitest'
import { pathFor, receivedItemPath, resolveRoute, routeFromHash, sharedTargetPath, trackCommentsPath, trackRouteFocus, type Page } from './routes'

describe('routes', () => {
  it.each([
    ['', { kind: 'overview' }],
    ['#', { kind: 'overview' }],
    ['#/recents', { kind: 'recents' }],
    ['#/vaelo/a%20b', { kind: 'vaelo', id: 'a b' }],
    ['#/project/p1', { kind: 'vaelo', id: 'p1' }],
    ['#/projects', { kind: 'vaelos' }],
    ['#/track/t%2F1', { kind: 'track', id: 't/1' }],
    ['#/u/j%C3%BCrgen', { kind: 'profile', username: 'jürgen' }],
    ['#/track/100%', { kind: 'track', id: '100%' }],
    ['#/stratosphere', { kind: 'library' }],
    ['#/nowhere', { kind: 'library' }],
    ['#/vaelo/', { kind: 'library' }],
    ['#/workspace/w1', { kind: 'workspace', id: 'w1' }],
  ])('%s', (hash, page) => {
    expect(resolveRoute(routeFromHash(hash))).toEqual(page)
  })
})

describe('paths', () => {
  const pages: [Page, string][] = [
    [{ kind: 'overview' }, '/overview'],
    [{ kind: 'recents' }, '/recents'],
    [{ kind: 'library' }, '/library'],
    [{ kind: 'vaelos' }, '/vaelos'],
    [{ kind: 'vaelo', id: 'a b' }, '/vaelo/a%20b'],
    [{ kind: 'vaelo', id: 'x/../settings' }, '/vaelo/x%2F..%2Fsettings'],
    [{ kind: 'track', id: '100%' }, '/track/100%25'],
    [{ kind: 'track', id: 't?q=1#x' }, '/track/t%3Fq%3D1%23x'],
    [{ kind: 'shared' }, '/shared'],
    [{ kind: 'sharedItem', slug: 'a b' }, '/shared/a%20b'],
    [{ kind: 'sent' }, '/sent'],
    [{ kind: 'messages' }, '/messages'],
    [{ kind: 'calendar' }, '/calendar'],
    [{ kind: 'settings' }, '/settings'],
    [{ kind: 'profile', username: 'jürgen' }, '/u/j%C3%BCrgen'],
    [{ kind: 'artists' }, '/artists'],
    [{ kind: 'artist', id: 'a1' }, '/artist/a1'],
    [{ kind: 'videos' }, '/videos'],
    [{ kind: 'video', id: 'v1' }, '/video/v1'],
    [{ kind: 'inboxes' }, '/inboxes'],
    [{ kind: 'workspaces' }, '/workspaces'],
    [{ kind: 'workspace', id: 'w 1' }, '/workspace/w%201'],
    [{ kind: 'inbox', id: 'inb_1' }, '/inbox/inb_1'],
    [{ kind: 'epk' }, '/epk'],
  ]

  it.each(pages)('%j ⇄ %s', (page, path) => {
    expect(pathFor(page)).toBe(path)
    expect(resolveRoute(pathFor(page))).toEqual(page)
  })

  it('uses "/project/<id>" for a project only on its card, and both open the same page', () => {
    const page: Page = { kind: 'vaelo', id: 'p 1' }
    expect(pathFor(page, { card: { kind: 'project' } })).toBe('/project/p%201')
    expect(pathFor(page, { card: { kind: 'vaelo' } })).toBe('/vaelo/p%201')
    expect(pathFor(page)).toBe('/vaelo/p%201')
    expect(resolveRoute(pathFor(page, { card: { kind: 'project' } }))).toEqual(page)
  })

  it.each([
    ['vaelo', 'v1', '/vaelo/v1'],
    ['track', 't1', '/track/t1'],
    [null, 't1', '/track/t1'],
  ])('a shared %s %s opens at %s', (type, id, path) => {
    expect(sharedTargetPath(type, id)).toBe(path)
  })

  it.each([
    ['a shared track', { trackId: 't1' }, '/shared/s%2F1'],
    ['a shared vaelo', { vaeloId: 'v1' }, '/shared/s2'],
    ['a track with the same id as a vaelo', { trackId: 'v1' }, '/shared'],
    ['nothing known', {}, '/shared'],
  ])('a notice about %s leads to %s', (_, item, path) => {
    const received = [
      { slug: 's/1', targetType: 'track', targetId: 't1' },
      { slug: 's2', targetType: 'vaelo', targetId: 'v1' },
      { slug: 's3', targetType: 'track', targetId: 't1' },
    ]
    expect(receivedItemPath(received, item)).toBe(path)
    expect(receivedItemPath(null, item)).toBe('/shared')
  })
})

describe('track focus', () => {
  it.each([
    ['/track/t1?tab=comments&at=4.2', { tab: 'comments', at: 4.2 }],
    ['/track/t1?tab=comments', { tab: 'comments', at: null }],
    ['/track/t1?tab=comments&at=', { tab: 'comments', at: null }],
    ['/track/t1?tab=comments&at=-3', { tab: 'comments', at: null }],
    ['/track/t1?tab=comments&at=soon', { tab: 'comments', at: null }],
    ['/track/t1', { tab: null, at: null }],
  ])('%s', (path, focus) => {
    expect(trackRouteFocus(path)).toEqual(focus)
  })

  it('leads to the same page, the comments and the moment', () => {
    const path = trackCommentsPath('t 1', 64)
    expect(path).toBe('/track/t%201?tab=comments&at=64')
    expect(resolveRoute(path)).toEqual({ kind: 'track', id: 't 1' })
    expect(trackRouteFocus(path)).toEqual({ tab: 'comments', at: 64 })
  })
})
