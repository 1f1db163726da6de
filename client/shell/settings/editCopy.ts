// The settings page's edit copy: the profile fields and preferences the member changes
// locally before one "Save changes" sends them, and the body that save sends.
import type { ProfileUpdate, User, UserSettings } from '../../service'

export const DEFAULT_AVATAR_COLOR = '#2f4156'

export interface EditCopy {
  displayName: string
  bio: string
  jobTitle: string
  company: string
  avatarColor: string
  settings: UserSettings
}

/** The edit copy as the member's record stands; refilled whenever that record changes. */
export function editCopyFrom(user: User | null | undefined): EditCopy {
  return {
    displayName: user?.displayName ?? '',
    bio: user?.bio ?? '',
    jobTitle: user?.jobTitle ?? '',
    company: user?.company ?? '',
    avatarColor: user?.avatarColor || DEFAULT_AVATAR_COLOR,
    settings: { ...(user?.settings ?? {}) },
  }
}

const blankToNull = (text: string): string | null => {
  const t = text.trim()
  return t ? t : null
}

/** The values the service stores for the edit copy's profile fields. */
function profileFields(copy: EditCopy): Required<Omit<ProfileUpdate, 'settings'>> {
  return {
    displayName: copy.displayName.trim(),
    bio: blankToNull(copy.bio),
    jobTitle: blankToNull(copy.jobTitle),
    company: blankToNull(copy.company),
    avatarColor: copy.avatarColor,
  }
}

function same(a: unknown, b: unknown): boolean {
  if (a === b) return true
  if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return false
  return JSON.stringify(a) === JSON.stringify(b)
}

/**
 * The settings members of `next` that differ from the member's current ones. The service
 * merges member by member, so a save never overwrites a member changed elsewhere meanwhile.
 */
export function changedSettings(next: UserSettings, current: UserSettings | null | undefined): UserSettings | null {
  const base = current ?? {}
  const changed: UserSettings = {}
  let any = false
  for (const [name, value] of Object.entries(next)) {
    if (value === undefined || same(value, base[name])) continue
    changed[name] = value
    any = true
  }
  return any ? changed : null
}

/**
 * What "Save changes" sends: each profile field whose stored value would change (display
 * name trimmed; bio, job title and company trimmed and null when blank) and the changed
 * settings members. Null when nothing would change.
 */
export function saveBody(copy: EditCopy, user: User | null | undefined): ProfileUpdate | null {
  const next = profileFields(copy)
  const now = profileFields(editCopyFrom(user))
  const body: ProfileUpdate = {}
  let any = false
  for (const name of Object.keys(next) as (keyof typeof next)[]) {
    if (next[name] === now[name]) continue
    ;(body as Record<string, unknown>)[name] = next[name]
    any = true
  }
  const settings = changedSettings(copy.settings, user?.settings)
  if (settings) {
    body.settings = settings
    any = true
  }
  return any ? body : null
}

/** A workspace tile: the edit copy's settings with that workflow, sent at once. */
export function workflowBody(copy: EditCopy, user: User | null | undefined, workflow: string): ProfileUpdate | null {
  const settings = changedSettings({ ...copy.settings, workflow }, user?.settings)
  return settings ? { settings } : null
}

/** Preferences the Appearance section applies as they are chosen, as a workspace tile does. */
export const APPEARANCE_SETTINGS = ['theme', 'keyNotation', 'reduceMotion'] as const

/**
 * What leaving would lose: the save body of the edit copy without the appearance
 * preferences, which are sent as they are chosen. Null when nothing is unsaved.
 */
export function unsavedBody(copy: EditCopy, user: User | null | undefined): ProfileUpdate | null {
  const settings: Record<string, unknown> = { ...copy.settings }
  for (const name of APPEARANCE_SETTINGS) settings[name] = user?.settings?.[name]
  return saveBody({ ...copy, settings: settings as UserSettings }, user)
}

const PROFILE_FIELDS = ['displayName', 'bio', 'jobTitle', 'company', 'avatarColor'] as const

/**
 * The edit copy after the member's record changed from `before` to `after` (a save, a
 * reload, an avatar change): the new record, with every field and preference the member had
 * edited and not saved kept as they typed it.
 */
export function rebaseEditCopy(copy: EditCopy, before: User | null | undefined, after: User | null | undefined): EditCopy {
  const was = editCopyFrom(before)
  const next = editCopyFrom(after)
  for (const name of PROFILE_FIELDS) if (copy[name] !== was[name]) next[name] = copy[name]
  for (const [name, value] of Object.entries(copy.settings)) if (!same(value, was.settings[name])) next.settings[name] = value
  return next
}
