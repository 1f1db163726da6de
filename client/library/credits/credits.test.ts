import { describe, expect, it } from 'vitest'
import { ALL_ROLES, ROLE_CATALOGUE, roleCategory } from './roleCatalogue'
import { artistOptions, creditNameCandidates, groupCredits, newCredit, suggest, tagOptions } from './credits'

describe('role catalogue', () => {
  it('holds 278 roles in ten categories, none twice (case-insensitively)', () => {
    expect(ROLE_CATALOGUE.map((c) => [c.name, c.roles.length])).toEqual([
      ['Artist', 5],
      ['Songwriting & Composition', 17],
      ['Production', 13],
      ['Engineering', 21],
      ['Performance & Vocals', 21],
      ['Instruments', 142],
      ['Visual & Artwork', 17],
      ['Management & Business', 15],
      ['Crew & Technical', 16],
      ['Studios & Other', 11],
    ])
    expect(ALL_ROLES).toHaveLength(278)
    expect(new Set(ALL_ROLES.map((r) => r.toLowerCase())).size).toBe(278)
  })

  it.each([
    ['beat maker', 'Production'],
    ['  A&R ', 'Management & Business'],
    ['CAJÓN', 'Instruments'],
    ['Dog walker', 'Other'],
    ['', 'Other'],
  ])('%j files under %s', (role, category) => {
    expect(roleCategory(role)).toBe(category)
  })
})

describe('credits editor', () => {
  it('groups in catalogue order, then other categories, keeping list order and positions', () => {
    const credits = [
      { name: 'Dog', role: 'Dog walker' },
      { name: 'Ann', role: 'Mixing Engineer' },
      { name: 'Bo', role: 'beat maker' },
      { name: 'Cy', role: 'Producer' },
    ]
    expect(groupCredits(credits).map((g) => [g.category, g.entries.map((e) => `${e.credit.name}@${e.index}`)])).toEqual([
      ['Production', ['Bo@2', 'Cy@3']],
      ['Engineering', ['Ann@1']],
      ['Other', ['Dog@0']],
    ])
    expect(groupCredits([])).toEqual([])
  })

  it('suggests containing, non-equal candidates in order, at most the limit; an empty field the first ones', () => {
    const roles = ['Producer', 'Co-Producer', 'Vocal Producer', 'Engineer']
    expect(suggest(roles, 'producer', 8)).toEqual(['Co-Producer', 'Vocal Producer'])
    expect(suggest(roles, '', 2)).toEqual(['Producer', 'Co-Producer'])
    expect(suggest(ALL_ROLES, 'a', 8)).toHaveLength(8)
  })

  it('name candidates: artists, credits and video credits, one per spelling (last wins), by locale', () => {
    const tracks = [
      { artistName: ' nova ', credits: [{ name: 'Émile', role: 'x' }], videoCredits: null },
      { artistName: '', credits: null, videoCredits: [{ name: 'zed', role: 'y' }] },
      { artistName: 'NOVA', credits: [{ name: '  ', role: 'x' }] },
    ]
    expect(creditNameCandidates(tracks)).toEqual(['Émile', 'NOVA', 'zed'])
  })

  it('a new credit needs both trimmed fields', () => {
    expect(newCredit(' Ann ', ' Producer ')).toEqual({ name: 'Ann', role: 'Producer' })
    expect(newCredit('Ann', '  ')).toBeNull()
  })
})

describe('pickers', () => {
  it('artist: six names at most, and "Use" only for a name nobody has', () => {
    const names = ['Ann', 'Anna', 'Bo', 'Joanne', 'Hanna', 'Danny', 'Manny', 'Xan']
    expect(artistOptions(names, '')).toEqual({ names: names.slice(0, 6), useTyped: null })
    expect(artistOptions(names, 'ann ')).toEqual({ names: ['Anna', 'Joanne', 'Hanna', 'Danny', 'Manny'], useTyped: null })
    expect(artistOptions(names, 'an')).toEqual({ names: ['Ann', 'Anna', 'Joanne', 'Hanna', 'Danny', 'Manny'], useTyped: 'an' })
  })

  it('tag: unassigned matches by name, and "Create" only when no tag has that name', () => {
    const tags = [
      { id: '1', name: 'House' },
      { id: '2', name: 'Deep house' },
      { id: '3', name: 'Techno' },
    ]
    expect(tagOptions(tags, ['1'], 'house')).toEqual({ tags: [tags[1]], create: null })
    expect(tagOptions(tags, [], ' hou ')).toEqual({ tags: [tags[0], tags[1]], create: 'hou' })
    expect(tagOptions(tags, [], '')).toEqual({ tags, create: null })
  })
})
