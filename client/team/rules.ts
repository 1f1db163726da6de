// The team pages' rules as plain functions: who may do what in a workspace, which
// submissions are still unheard, and the short texts the lists show.
import { NEUTRAL_ARTWORK, emptyAnalysis, type Inbox, type InboxSubmission, type Track, type WorkspaceRole } from '../service'
import { countOf, formatDate, formatSize } from '../kit/format'

export function roleOf(value: unknown): WorkspaceRole {
  return value === 'owner' || value === 'admin' ? value : 'member'
}

export const ROLE_LABELS: Record<WorkspaceRole, string> = { owner: 'Owner', admin: 'Admin', member: 'Member' }

/** What the reader may do to the workspace itself. */
export interface WorkspaceActions {
  rename: boolean
  invite: boolean
  leave: boolean
  delete: boolean
}

export function workspaceActions(viewer: WorkspaceRole): WorkspaceActions {
  const manages = viewer === 'owner' || viewer === 'admin'
  return { rename: manages, invite: manages, leave: viewer !== 'owner', delete: viewer === 'owner' }
}

/** What the reader may do to one person of the workspace (never to the owner, nor to themself here). */
export interface MemberActions {
  changeRole: boolean
  remove: boolean
}

export function memberActions(viewer: WorkspaceRole, person: WorkspaceRole, isSelf: boolean): MemberActions {
  const allowed = !isSelf && person !== 'owner' && (viewer === 'owner' || viewer === 'admin')
  return { changeRole: allowed, remove: allowed }
}

/** A workspace's name typed back before deleting it: surrounding spaces don't count, case does. */
export function deleteConfirmed(name: string, typed: string): boolean {
  return typed.trim() === name.trim() && name.trim() !== ''
}

// ---------------------------------------------------------------- inboxes

/** Submissions still unheard: never played here and not saved to the library. */
export function isUnheard(s: Pick<InboxSubmission, 'id' | 'savedTrackId'>, heard: ReadonlySet<string>): boolean {
  return !s.savedTrackId && !heard.has(s.id)
}

export function shownSubmissions<T extends Pick<InboxSubmission, 'id' | 'savedTrackId' | 'createdAt'>>(
  list: readonly T[],
  heard: ReadonlySet<string>,
  onlyUnheard: boolean,
): T[] {
  const newestFirst = [...list].sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0))
  return onlyUnheard ? newestFirst.filter((s) => isUnheard(s, heard)) : newestFirst
}

/** The public link without its scheme, as the list shows it ("localhost:8787/i/abc"). */
export function linkText(url: string | null | undefined): string {
  if (!url) return ''
  return url.replace(/^https?:\/\//, '').replace(/\/$/, '')
}

/** The line under an inbox's name: how many files came and when the newest did. */
export function inboxSummary(inbox: Pick<Inbox, 'submissionCount'>, newest: string | null | undefined, now: Date = new Date()): string {
  const count = inbox.submissionCount ?? 0
  if (count === 0) return 'No submissions yet'
  const parts = [countOf(count, 'submission')]
  if (newest) parts.push(`newest ${formatDate(newest, now)}`)
  return parts.join(' · ')
}

/** "WAV · 4.2 MB · 3:12": the file's facts, the length once the player has measured it. */
export function fileFacts(s: Pick<InboxSubmission, 'fileFormat' | 'fileSizeBytes'>, length?: string | null): string {
  return [s.fileFormat, formatSize(s.fileSizeBytes), length ?? ''].filter(Boolean).join(' · ')
}

/** A `mailto:` address for the sender, or null when the e-mail is not a plain address. */
export function mailtoOf(email: string | null | undefined): string | null {
  const address = email?.trim() ?? ''
  if (!/^[^\s@<>"]+@[^\s@<>"]+\.[^\s@<>"]+$/.test(address)) return null
  return `mailto:${encodeURIComponent(address).replace(/%40/, '@')}`
}

export const SUBMISSION_PREFIX = 'sub_'

/** The row the player plays for a submission; it never enters the cache. */
export function submissionTrack(s: InboxSubmission): Track {
  return {
    id: SUBMISSION_PREFIX + s.id,
    title: s.filename.replace(/\.[^.]+$/, '') || s.filename,
    artistName: s.name,
    artwork: NEUTRAL_ARTWORK,
    artworkUrl: null,
    audioUrl: s.audioUrl ?? null,
    downloadUrl: s.downloadUrl ?? null,
    durationSeconds: 0,
    fileFormat: s.fileFormat,
    fileSizeBytes: s.fileSizeBytes,
    status: 'demo',
    isExplicit: false,
    addedAt: s.createdAt,
    tagIds: [],
    analysis: emptyAnalysis(),
  }
}

/** The submission a player row was built from, or null for any other row. */
export function submissionIdOf(trackId: string | null | undefined): string | null {
  return trackId?.startsWith(SUBMISSION_PREFIX) ? trackId.slice(SUBMISSION_PREFIX.length) : null
}
