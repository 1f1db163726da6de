// The share dialog's form and what it sends: the request body, the member's opening
// choices, the pitch wording and the lines of the result. No UI, no I/O.
import type { ShareCreate, SharePermission, ShareScope, ShareTargetType, ShareTheme, UserSettings } from '../../service'
import { effectivePreset } from '../../kit/presets'

export type ShareMode = 'member' | 'link'
export type ExpiryDays = 0 | 1 | 7 | 30

export const PAGE_THEMES = [
  { id: 'midnight', label: 'Midnight', swatch: '#0a0a0c' },
  { id: 'graphite', label: 'Graphite', swatch: '#17171a' },
  { id: 'paper', label: 'Paper', swatch: '#f6f5f2' },
  { id: 'sky', label: 'Sky', swatch: '#0b1220' },
] as const

export const ACCENTS = ['#6366f1', '#22c55e', '#f43f5e', '#f59e0b', '#06b6d4', '#a855f7'] as const

export const PERMISSIONS: readonly { value: SharePermission; label: string }[] = [
  { value: 'stream', label: 'Stream only' },
  { value: 'download', label: 'Allow download' },
]

export const EXPIRIES: readonly { value: ExpiryDays; label: string }[] = [
  { value: 1, label: '24 hours' },
  { value: 7, label: '7 days' },
  { value: 30, label: '30 days' },
  { value: 0, label: 'Never' },
]

export const SCOPE_TOGGLES: readonly { key: keyof ShareScope; label: string }[] = [
  { key: 'credits', label: 'Credits' },
  { key: 'releaseInfo', label: 'Release details' },
  { key: 'lyrics', label: 'Lyrics' },
  { key: 'splits', label: 'Splits' },
  { key: 'clearance', label: 'Clearance' },
]

export const FOLLOW_UP_DAYS = 14
/** The people limit keeps at most this many digits, so the number stays exact. */
export const LIMIT_DIGITS = 7

export const NO_SCOPE: ShareScope = { credits: false, releaseInfo: false, lyrics: false, splits: false, clearance: false }

export interface ShareForm {
  mode: ShareMode
  recipient: string
  followUp: boolean
  permission: SharePermission
  expiryDays: ExpiryDays
  scope: ShareScope
  watermark: boolean
  password: string
  surface: string
  accent: string | null
  /** The people limit as typed (digits only). */
  limit: string
}

/** The form after a reset: permission and expiry stay as they were. */
export function resetForm(form: Pick<ShareForm, 'mode' | 'permission' | 'expiryDays'>): ShareForm {
  return {
    mode: form.mode,
    recipient: '',
    followUp: false,
    permission: form.permission,
    expiryDays: form.expiryDays,
    scope: NO_SCOPE,
    watermark: false,
    password: '',
    surface: 'midnight',
    accent: null,
    limit: '',
  }
}

export const START_FORM: ShareForm = resetForm({ mode: 'member', permission: 'stream', expiryDays: 1 })

const PITCH_PRESETS = new Set(['sync', 'manager', 'label'])

/** Whether the member's way of working speaks of pitching. */
export function pitchModeOf(settings: UserSettings | null | undefined): boolean {
  return PITCH_PRESETS.has(effectivePreset(settings).id)
}

export function pitchSubtitle(settings: UserSettings | null | undefined): string | null {
  const id = effectivePreset(settings).id
  if (id === 'sync') return 'Pitching for sync consideration'
  if (id === 'manager' || id === 'label') return 'Pitching on behalf of your roster'
  return null
}

export interface ShareWords {
  verb: 'Pitch' | 'Send'
  eyebrow: 'Pitch' | 'Share'
  sentTo: 'Pitched to' | 'Sent to'
  busy: 'Pitching…' | 'Sharing…'
}

export function shareWords(pitch: boolean): ShareWords {
  return pitch
    ? { verb: 'Pitch', eyebrow: 'Pitch', sentTo: 'Pitched to', busy: 'Pitching…' }
    : { verb: 'Send', eyebrow: 'Share', sentTo: 'Sent to', busy: 'Sharing…' }
}

const isExpiry = (v: unknown): v is ExpiryDays => v === 0 || v === 1 || v === 7 || v === 30

/**
 * The choices a dialog opens with for this member: their default permission and expiry, and
 * the parts their preset always sends along. Before the member is known: stream, 24 hours.
 */
export function openingChoices(settings: UserSettings | null | undefined): Pick<ShareForm, 'permission' | 'expiryDays' | 'scope'> {
  const permission = settings?.defaultSharePermission === 'download' ? 'download' : 'stream'
  const expiryDays = isExpiry(settings?.defaultShareExpiryDays) ? settings.defaultShareExpiryDays : 1
  const preset = settings ? effectivePreset(settings).id : 'default'
  const scope =
    preset === 'sync'
      ? { ...NO_SCOPE, clearance: true, credits: true }
      : preset === 'label'
        ? { ...NO_SCOPE, releaseInfo: true, credits: true }
        : NO_SCOPE
  return { permission, expiryDays, scope }
}

/** What the limit field keeps of what was typed: its digits, at most seven of them. */
export function limitDigits(typed: string): string {
  return typed.replace(/\D+/g, '').slice(0, LIMIT_DIGITS)
}

/** The limit to send: a whole number of people from 1, or none. */
export function limitValue(text: string): number | null {
  const digits = limitDigits(text)
  if (!digits) return null
  const n = Number(digits)
  return Number.isSafeInteger(n) && n >= 1 ? n : null
}

/** The typed name without spaces around it and without one leading "@". */
export function recipientName(typed: string): string {
  const name = typed.trim()
  return (name.startsWith('@') ? name.slice(1) : name).trim()
}

export function themeOf(surface: string, accent: string | null): ShareTheme | null {
  if (surface === 'midnight' && !accent) return null
  return accent ? { accent, surface } : { surface }
}

/** The body of `createShare`, every field present. */
export function shareBody(target: { targetType: ShareTargetType; targetId: string }, form: ShareForm): ShareCreate {
  const toMember = form.mode === 'member'
  const password = form.password.trim()
  return {
    targetType: target.targetType,
    targetId: target.targetId,
    toUsername: toMember ? recipientName(form.recipient) : null,
    permission: form.permission,
    expiresInDays: form.expiryDays === 0 ? null : form.expiryDays,
    maxUses: toMember ? null : limitValue(form.limit),
    scope: { ...form.scope },
    watermark: form.watermark,
    theme: themeOf(form.surface, form.accent),
    password: !toMember && password ? password : null,
    followUpDays: toMember && form.followUp ? FOLLOW_UP_DAYS : null,
  }
}

/** Whether the submit button may be pressed. */
export function canSubmit(form: ShareForm, busy: boolean): boolean {
  if (busy) return false
  return form.mode === 'link' || recipientName(form.recipient) !== ''
}

/** "Download allowed · expires in 7d", "Stream only · no expiry". */
export function linkResultLine(permission: SharePermission, expiryDays: ExpiryDays): string {
  const allowed = permission === 'download' ? 'Download allowed' : 'Stream only'
  return allowed + (expiryDays === 0 ? ' · no expiry' : ` · expires in ${expiryDays}d`)
}

/** The public link of a share: the service origin, "/s/", the slug. */
export function shareLink(serviceOrigin: string, slug: string): string {
  return `${serviceOrigin.replace(/\/+$/, '')}/s/${encodeURIComponent(slug)}`
}
