import { describe, expect, it } from 'vitest'
import { effectivePreset, term, WORKFLOW_PRESETS } from '../kit/presets'
import { isActiveRoute } from '../kit/routes'
import { sidebarSections } from './nav'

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
