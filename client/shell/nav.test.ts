import { describe, expect, it } from 'vitest'
import { isActiveRoute, sidebarSections } from './nav'
import { effectivePreset, term, WORKFLOW_PRESETS } from './presets'
import { resolveRoute, routeFromHash } from './routes'

const labels = (items: { label: string }[]) => items.map((i) => i.label)
const routes = (items: { route: string }[]) => items.map((i) => i.route)

describe('effective preset and terms', () => {
  it.each([
    [undefined, 'default'],
    [{}, 'default'],
    [{ workflow: 'nope' }, 'default'],
    [{ workflow: 'toString' }, 'default'],
    [{ workflow: 'dj' }, 'dj'],
    [{ workflow: 'publisher' }, 'publisher'],
  ])('%j → %s', (settings, id) => {
    expect(effectivePreset(settings).id).toBe(id)
  })

  it('keeps the nine presets in their fixed order', () => {
    expect(WORKFLOW_PRESETS.map((p) => p.id)).toEqual([
      'default', 'artist', 'producer', 'dj', 'engineer', 'manager', 'label', 'publisher', 'sync',
    ])
  })

  it('looks words up in the preset, falling back otherwise', () => {
    expect(term(effectivePreset({ workflow: 'producer' }), 'library', 'Library')).toBe('Beats')
    expect(term(effectivePreset({ workflow: 'producer' }), 'vaelos', 'Vaelos')).toBe('Vaelos')
    expect(term(effectivePreset({ workflow: 'label' }), 'inboxes', 'Inboxes')).toBe('Demos')
    expect(term(effectivePreset({}), 'constructor', 'x')).toBe('x')
  })
})

describe('sidebar sections', () => {
  it('splits the default preset into catalog and delivery, dropping /videos', () => {
    const s = sidebarSections(effectivePreset({}), null)
    expect(labels(s.catalog)).toEqual(['Recents', 'Library', 'Vaelos', 'Stratosphere', 'Artists'])
    expect(labels(s.delivery)).toEqual(['Inboxes', 'Shared with me', 'Sent'])
    expect(s.hasMore).toBe(false)
  })

  it('relabels and moves routes for the dj preset', () => {
    const s = sidebarSections(effectivePreset({ workflow: 'dj' }), {})
    expect(labels(s.catalog)).toEqual(['Vaelo dig', 'Vaelos', 'Recents'])
    expect(routes(s.more)).toEqual(['/stratosphere', '/artists', '/inboxes'])
    expect(s.hasMore).toBe(true)
  })

  it('hides routes whose feature switch is false, and only those', () => {
    const off = sidebarSections(effectivePreset({}), { inboxes: false, stratosphere: true })
    expect(routes(off.delivery)).toEqual(['/shared', '/sent'])
    expect(routes(off.catalog)).toContain('/stratosphere')
    const label = sidebarSections(effectivePreset({ workflow: 'label' }), { inboxes: false, artists: false })
    expect(labels(label.catalog)).toEqual(['Vaelos', 'Catalog', 'Stratosphere'])
  })

  it('keeps the More toggle even when every More route is gated off', () => {
    const s = sidebarSections(effectivePreset({ workflow: 'label' }), {})
    expect(routes(s.more)).toEqual(['/recents'])
    expect(s.hasMore).toBe(true)
  })

  it.each([
    ['/library', '/library', true],
    ['/library/x', '/library', true],
    ['/libraryx', '/library', false],
    ['/vaelo/1', '/vaelos', false],
  ])('%s active for %s: %s', (current, route, active) => {
    expect(isActiveRoute(current, route)).toBe(active)
  })
})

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
