import { describe, expect, it } from 'vitest'
import { announcementVisible, wizardVisible } from './visibility'

const member = (onboarded: boolean, workspacePrompted?: boolean) => ({ onboarded, settings: workspacePrompted === undefined ? {} : { workspacePrompted } })

describe('the welcome wizard', () => {
  it.each([
    ['a new member', member(true), false, true],
    ['prompted false', member(true, false), false, true],
    ['already prompted', member(true, true), false, false],
    ['closed in this window', member(true), true, false],
    ['not onboarded', member(false), false, false],
    ['no member', null, false, false],
  ])('%s → %s', (_, user, closed, shown) => {
    expect(wizardVisible(user, closed)).toBe(shown)
  })
})

describe('the announcement', () => {
  it.each([
    ['after the wizard, never seen', member(true, true), null, false, true],
    ['an older release seen', member(true, true), '0.7.0', false, true],
    ['this release seen', member(true, true), '0.8.0', false, false],
    ['before the wizard is done', member(true), '0.7.0', false, false],
    ['while the tour runs', member(true, true), null, true, false],
    ['not onboarded', member(false, true), null, false, false],
  ])('%s → %s', (_, user, seen, touring, shown) => {
    expect(announcementVisible(user, seen, touring)).toBe(shown)
  })
})
