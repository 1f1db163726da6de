import { describe, expect, it } from 'vitest'
import { pitchFigures, pitchGroups, sentStatus } from './pitchTracker'
import { sleepButtonText, sleepDoneText, sleepQuestion } from './sleep'

describe('pitch tracker', () => {
  // Two shares to @a (one opened, 3 plays) and one link (5 plays).
  const sent = [
    { id: 's1', sharedWithUsername: 'a', opens: 2, plays: 3 },
    { id: 'l1', sharedWithUsername: null, opens: 4, plays: 5 },
    { id: 's2', sharedWithUsername: 'a', opens: 0, plays: 0 },
  ]

  it('counts pitched, opened, awaiting and plays over links too', () => {
    expect(pitchFigures(sent)).toEqual({ pitched: 2, opened: 1, awaiting: 1, plays: 8 })
  })

  it('groups by recipient in the order of the first share, links as "Shared links"', () => {
    expect(pitchGroups(sent).map((g) => [g.name, g.line, g.shares.map((s) => s.id)])).toEqual([
      ['@a', '2 pitches · 1 opened', ['s1', 's2']],
      ['Shared links', '1 pitch · 1 opened', ['l1']],
    ])
  })

  it('reads missing counts as nothing', () => {
    expect(pitchFigures([{ id: 'x', sharedWithUsername: 'b' }, { id: 'y', opens: null, plays: null }])).toEqual({ pitched: 1, opened: 0, awaiting: 1, plays: 0 })
    expect(pitchFigures([])).toEqual({ pitched: 0, opened: 0, awaiting: 0, plays: 0 })
  })

  it.each([
    [{ opens: 0, plays: 4 }, 'Not opened'],
    [{ opens: null }, 'Not opened'],
    [{ opens: 1, plays: 0, lastViewedAt: null }, 'Opened'],
    [{ opens: 1, plays: 1, lastViewedAt: '2025-03-05T10:00:00Z' }, 'Opened Mar 5 · 1 play'],
    [{ opens: 3, plays: 2, lastViewedAt: '2025-03-05T10:00:00Z' }, 'Opened Mar 5 · 2 plays'],
  ])('status %j → %s', (share, line) => {
    expect(sentStatus(share, () => 'Mar 5')).toBe(line)
  })
})

describe('catalog sleep texts', () => {
  it.each([
    [0, 'No active links', 'Revoke all 0 links?', 'Done — 0 links revoked. Your catalog is asleep. 🌙'],
    [1, 'Sleep — kill all 1 link', 'Revoke all 1 link?', 'Done — 1 link revoked. Your catalog is asleep. 🌙'],
    [3, 'Sleep — kill all 3 links', 'Revoke all 3 links?', 'Done — 3 links revoked. Your catalog is asleep. 🌙'],
  ])('%i', (n, button, question, done) => {
    expect([sleepButtonText(n), sleepQuestion(n), sleepDoneText(n)]).toEqual([button, question, done])
  })
})
