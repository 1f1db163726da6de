import { describe, expect, it } from 'vitest'
import type { User } from '../../service'
import { editCopyFrom, rebaseEditCopy, saveBody, unsavedBody, workflowBody, type EditCopy } from './editCopy'

const member: User = {
  id: 'u1',
  username: 'nova',
  displayName: 'Nova Lane',
  bio: 'producer',
  jobTitle: null,
  company: 'Nightbloom',
  avatarColor: null,
  onboarded: true,
  settings: { theme: 'dark', workflow: 'default', epkSocials: { x: 'nova' } },
}

const edit = (change: (c: EditCopy) => void): EditCopy => {
  const copy = editCopyFrom(member)
  change(copy)
  return copy
}

describe('the edit copy', () => {
  it('starts from the member, with the default colour and blanks for missing texts', () => {
    expect(editCopyFrom(member)).toEqual({
      displayName: 'Nova Lane',
      bio: 'producer',
      jobTitle: '',
      company: 'Nightbloom',
      avatarColor: '#2f4156',
      settings: { theme: 'dark', workflow: 'default', epkSocials: { x: 'nova' } },
    })
    expect(editCopyFrom(undefined).displayName).toBe('')
  })

  it('does not share its settings with the cached record', () => {
    const copy = editCopyFrom(member)
    copy.settings.theme = 'light'
    expect(member.settings?.theme).toBe('dark')
  })
})

describe('the save body', () => {
  it.each<[string, (c: EditCopy) => void, ReturnType<typeof saveBody>]>([
    ['nothing changed', () => {}, null],
    ['only blanks added around texts', (c) => ((c.displayName = '  Nova Lane '), (c.company = 'Nightbloom ')), null],
    ['bio cleared → null', (c) => (c.bio = '   '), { bio: null }],
    ['job title typed, trimmed', (c) => (c.jobTitle = ' A&R Manager '), { jobTitle: 'A&R Manager' }],
    ['display name blanked is sent as the service refuses it', (c) => (c.displayName = ' '), { displayName: '' }],
    ['colour chosen', (c) => (c.avatarColor = '#5c3f34'), { avatarColor: '#5c3f34' }],
    ['theme changed: only that member', (c) => (c.settings.theme = 'light'), { settings: { theme: 'light' } }],
    ['a new member', (c) => (c.settings.reduceMotion = true), { settings: { reduceMotion: true } }],
    ['an object member rebuilt equal', (c) => (c.settings.epkSocials = { x: 'nova' }), null],
    ['theme changed and back', (c) => ((c.settings.theme = 'light'), (c.settings.theme = 'dark')), null],
  ])('%s', (_, change, body) => {
    expect(saveBody(edit(change), member)).toEqual(body)
  })

  it('keeps a member changed elsewhere out of the body', () => {
    const copy = edit((c) => (c.settings.theme = 'light'))
    // Another window saved a key notation meanwhile; the copy still holds the old one.
    const now = { ...member, settings: { ...member.settings, keyNotation: 'camelot' as const } }
    expect(saveBody(copy, now)).toEqual({ settings: { theme: 'light' } })
  })

  it('sends a workspace tile with the unsaved settings, without the profile texts', () => {
    const copy = edit((c) => ((c.settings.theme = 'light'), (c.bio = 'dj')))
    expect(workflowBody(copy, member, 'dj')).toEqual({ settings: { theme: 'light', workflow: 'dj' } })
    expect(workflowBody(editCopyFrom(member), member, 'default')).toBeNull()
  })
})

describe('unsaved changes', () => {
  it('counts every edit-copy field but the appearance preferences, which apply as chosen', () => {
    expect(unsavedBody(edit((c) => ((c.settings.theme = 'light'), (c.settings.reduceMotion = true), (c.settings.keyNotation = 'camelot'))), member)).toBeNull()
    expect(unsavedBody(edit((c) => ((c.settings.theme = 'light'), (c.bio = 'dj'))), member)).toEqual({ bio: 'dj' })
    expect(unsavedBody(edit((c) => (c.settings.allowMessagesFrom = 'none')), member)).toEqual({ settings: { allowMessagesFrom: 'none' } })
  })

  it('survive a new member record; what was not edited follows it', () => {
    const copy = edit((c) => ((c.bio = 'dj'), (c.settings.allowMessagesFrom = 'none')))
    const reloaded: User = { ...member, company: 'Moonlit', settings: { ...member.settings, theme: 'light' } }
    const rebased = rebaseEditCopy(copy, member, reloaded)
    expect(rebased).toMatchObject({ bio: 'dj', company: 'Moonlit', settings: { theme: 'light', allowMessagesFrom: 'none' } })
    // Saved: the answer holds the edits, and nothing is left unsaved.
    const saved: User = { ...reloaded, bio: 'dj', settings: { ...reloaded.settings, allowMessagesFrom: 'none' } }
    expect(unsavedBody(rebaseEditCopy(rebased, reloaded, saved), saved)).toBeNull()
    // The first load fills an empty copy.
    expect(rebaseEditCopy(editCopyFrom(undefined), undefined, member)).toEqual(editCopyFrom(member))
  })
})
