import type { QueryClient } from '@tanstack/react-query'
import type { ApiArgs, ApiName, ApiResult } from './api'
import { queryKeys, type QueryKey } from './queryKeys'
import type { Alternate, Track } from './records'

/** What a screen knows beyond an operation's arguments (the profile a feed post sits on). */
export interface EffectContext {
  username?: string
  /** The track a comment belongs to, for deleting a comment by its own id. */
  trackId?: string
}

export interface EffectInput<A extends readonly unknown[] = readonly unknown[], R = unknown> {
  args: A
  result: R
  context: EffectContext
}

/**
 * One row: entries to write with the answer, then keys to mark stale ("all" marks every
 * entry). Stale entries reload now when a screen shows them, else at their next use.
 */
export interface CacheEffect<A extends readonly unknown[] = readonly unknown[], R = unknown> {
  write?: (input: EffectInput<A, R>) => ReadonlyArray<readonly [QueryKey, unknown]>
  stale?: (input: EffectInput<A, R>) => ReadonlyArray<QueryKey> | 'all'
  /**
   * The record a change edits ("track:<id>", "vaelo:<id>", "me"): changes to one record are
   * sent one after another, in the order they were made; the rest go in parallel.
   */
  scope?: (args: A) => string
  /** Makes something new: sent with an idempotency key, so a repeat is not applied twice. */
  creates?: true
}

type OperationEffects = {
  [K in ApiName]?: CacheEffect<ApiArgs<K>, ApiResult<K>>
}

/** Changes made outside the operation table (uploads, voice notes) that share the same rows. */
export interface DirectEffects {
  versionUpload: CacheEffect<[trackId: string], Track | undefined>
  artworkUpload: CacheEffect<[trackId: string], Track | undefined>
  alternateUpload: CacheEffect<[trackId: string], Alternate | undefined>
  voiceNote: CacheEffect<[trackId: string], unknown>
  avatarUpload: CacheEffect<[], unknown>
  trackUpload: CacheEffect<[], Track | undefined>
  vaeloUpload: CacheEffect<[vaeloId: string], Track | undefined>
  vaeloCoverUpload: CacheEffect<[vaeloId: string], unknown>
  artistImageUpload: CacheEffect<[artistId: string], unknown>
  playReport: CacheEffect<[trackId: string], unknown>
}

const keys = (...list: QueryKey[]) => () => list
const tracksAndRecents = keys(queryKeys.tracks(), queryKeys.recents())
const conversationOf = (change: { conversationId?: string } | undefined): QueryKey[] =>
  change?.conversationId ? [queryKeys.conversation(change.conversationId)] : []
const friendsAndProfiles = keys(queryKeys.friends(), queryKeys.profiles())
const feedOf = ({ context }: { context: EffectContext }) => [
  context.username ? queryKeys.profileFeed(context.username) : queryKeys.profileFeeds(),
]
const calendarStale = keys(queryKeys.calendar())
const workspaceChange = {
  write: ({ args, result }: EffectInput<readonly [string, ...unknown[]], unknown>) =>
    result ? [[queryKeys.workspace(args[0]), result] as const] : [],
  stale: ({ args }: EffectInput<readonly [string, ...unknown[]], unknown>) => [
    queryKeys.workspace(args[0]),
    queryKeys.workspaces(),
  ],
}

export const operationEffects: OperationEffects = {
  updateProfile: { scope: () => 'me', write: ({ result }) => [[queryKeys.me(), result]] },
  onboard: { write: ({ result }) => [[queryKeys.me(), result]], stale: () => 'all' },
  createTag: { creates: true, stale: keys(queryKeys.tags()) },
  updateTrack: {
    scope: ([id]) => `track:${id}`,
    write: ({ args, result }) => [[queryKeys.track(args[0]), result]],
    stale: keys(queryKeys.tracks()),
  },
  deleteTrack: { scope: ([id]) => `track:${id}`, stale: keys(queryKeys.tracks()) },
  bulkUpdateTracks: { stale: keys(queryKeys.tracks(), queryKeys.vaelos()) },
  restoreTrackVersion: {
    scope: ([id]) => `track:${id}`,
    stale: ({ args }) => [queryKeys.track(args[0]), queryKeys.trackVersions(args[0]), queryKeys.tracks()],
  },
  deleteTrackVersion: { scope: ([id]) => `track:${id}`, stale: ({ args }) => [queryKeys.trackVersions(args[0])] },
  saveTrack: { creates: true, stale: tracksAndRecents },
  saveSharedTrack: { creates: true, stale: tracksAndRecents },
  saveAttachmentSong: { creates: true, stale: tracksAndRecents },
  // Every inbox page: the saved submission shows as saved.
  saveSubmission: { creates: true, stale: keys(queryKeys.tracks(), queryKeys.recents(), queryKeys.inboxAll()) },
  saveSharedVaelo: { creates: true, stale: keys(queryKeys.vaelos(), queryKeys.tracks()) },
  saveLyrics: { scope: ([id]) => `track:${id}`, write: ({ args, result }) => [[queryKeys.lyrics(args[0]), result]] },
  deleteAlternate: { scope: ([id]) => `track:${id}`, stale: ({ args }) => [queryKeys.track(args[0])] },
  createVaelo: { creates: true, stale: keys(queryKeys.vaelos()) },
  deleteVaelo: { scope: ([id]) => `vaelo:${id}`, stale: keys(queryKeys.vaelos()) },
  updateVaelo: {
    scope: ([id]) => `vaelo:${id}`,
    write: ({ args, result }) => [[queryKeys.vaelo(args[0]), result]],
    stale: keys(queryKeys.vaelos()),
  },
  editVaeloTracks: {
    scope: ([id]) => `vaelo:${id}`,
    stale: ({ args }) => [queryKeys.vaelo(args[0]), queryKeys.vaelos(), ...(args[1].takeFrom ?? []).map((id) => queryKeys.vaelo(id))],
  },
  createShare: { creates: true, stale: keys(queryKeys.shares('sent')) },
  revokeShare: { stale: keys(queryKeys.shares('sent'), queryKeys.shares('received')) },
  revokeAllShares: { stale: keys(queryKeys.shares('sent'), queryKeys.shares('received')) },
  unlockShare: { write: ({ args, result }) => [[queryKeys.share(args[0]), result]] },
  measureLoudness: { scope: ([id]) => `track:${id}`, stale: ({ args }) => [queryKeys.track(args[0]), queryKeys.tracks()] },
  createCalendarEvent: { creates: true, stale: calendarStale },
  updateCalendarEvent: { scope: ([id]) => `event:${id}`, stale: calendarStale },
  deleteCalendarEvent: { scope: ([id]) => `event:${id}`, stale: calendarStale },
  addComment: { creates: true, stale: ({ args }) => [queryKeys.comments(args[0])] },
  deleteComment: {
    stale: ({ context }) => [context.trackId ? queryKeys.comments(context.trackId) : queryKeys.allComments()],
  },
  sendMessage: {
    creates: true,
    stale: ({ result }) => [...conversationOf(result), queryKeys.conversations(), queryKeys.unreadMessages()],
  },
  deleteMessage: {
    scope: ([id]) => `message:${id}`,
    stale: ({ result }) => [...conversationOf(result), queryKeys.conversations(), queryKeys.unreadMessages()],
  },
  editMessage: { scope: ([id]) => `message:${id}`, stale: ({ result }) => [...conversationOf(result), queryKeys.conversations()] },
  setMessagePinned: { scope: ([id]) => `message:${id}`, stale: ({ result }) => conversationOf(result) },
  reactToMessage: { scope: ([id]) => `message:${id}`, stale: ({ result }) => conversationOf(result) },
  setConversationNickname: { scope: ([id]) => `conversation:${id}`, stale: keys(queryKeys.conversations()) },
  renameGroup: { scope: ([id]) => `conversation:${id}`, stale: keys(queryKeys.conversations()) },
  leaveGroup: { scope: ([id]) => `conversation:${id}`, stale: keys(queryKeys.conversations()) },
  createGroup: { creates: true, stale: keys(queryKeys.conversations(), queryKeys.unreadMessages()) },
  addGroupMembers: { scope: ([id]) => `conversation:${id}`, stale: ({ args }) => [queryKeys.conversations(), queryKeys.conversation(args[0])] },
  markNotificationsRead: { stale: keys(queryKeys.notifications(), queryKeys.unreadNotifications()) },
  markNotificationRead: { stale: keys(queryKeys.notifications(), queryKeys.unreadNotifications()) },
  createApiKey: { creates: true, stale: keys(queryKeys.apiKeys()) },
  revokeApiKey: { stale: keys(queryKeys.apiKeys()) },
  applyReferral: { stale: keys(queryKeys.referral(), queryKeys.me()) },
  requestFriend: { creates: true, stale: friendsAndProfiles },
  acceptFriend: { stale: friendsAndProfiles },
  removeFriend: { stale: friendsAndProfiles },
  setContactMeta: { stale: friendsAndProfiles },
  postVaeloToFeed: { creates: true, stale: keys(queryKeys.profileFeeds()) },
  likeFeedPost: { stale: feedOf },
  commentFeedPost: { creates: true, stale: feedOf },
  repostFeedPost: { stale: feedOf },
  deleteFeedPost: { stale: feedOf },
  updateVideo: {
    scope: ([id]) => `video:${id}`,
    write: ({ args, result }) => [[queryKeys.video(args[0]), result]],
    stale: keys(queryKeys.videos()),
  },
  deleteVideo: { scope: ([id]) => `video:${id}`, stale: keys(queryKeys.videos()) },
  createArtist: {
    creates: true,
    write: ({ result }) => (result?.id ? [[queryKeys.artist(result.id), result]] : []),
    stale: keys(queryKeys.artists()),
  },
  updateArtist: {
    scope: ([id]) => `artist:${id}`,
    write: ({ args, result }) => [[queryKeys.artist(args[0]), result]],
    stale: keys(queryKeys.artists()),
  },
  deleteArtist: { scope: ([id]) => `artist:${id}`, stale: keys(queryKeys.artists()) },
  createWorkspace: {
    creates: true,
    write: ({ result }) => (result?.id ? [[queryKeys.workspace(result.id), result]] : []),
    stale: keys(queryKeys.workspaces()),
  },
  renameWorkspace: { ...workspaceChange, scope: ([id]) => `workspace:${id}` },
  inviteWorkspaceMember: { ...workspaceChange, scope: ([id]) => `workspace:${id}` },
  setWorkspaceMemberRole: { ...workspaceChange, scope: ([id]) => `workspace:${id}` },
  removeWorkspaceMember: { scope: ([id]) => `workspace:${id}`, stale: ({ args }) => [queryKeys.workspace(args[0]), queryKeys.workspaces()] },
  deleteWorkspace: { scope: ([id]) => `workspace:${id}`, stale: keys(queryKeys.workspaces()) },
  createInbox: { creates: true, stale: keys(queryKeys.inboxes()) },
  deleteInbox: { stale: ({ args }) => [queryKeys.inboxes(), queryKeys.inbox(args[0])] },
}

export const directEffects: DirectEffects = {
  versionUpload: {
    stale: ({ args }) => [queryKeys.track(args[0]), queryKeys.trackVersions(args[0]), queryKeys.tracks()],
  },
  artworkUpload: { stale: ({ args }) => [queryKeys.track(args[0]), queryKeys.tracks()] },
  alternateUpload: { stale: ({ args }) => [queryKeys.track(args[0])] },
  voiceNote: { stale: ({ args }) => [queryKeys.comments(args[0])] },
  avatarUpload: { stale: keys(queryKeys.me()) },
  trackUpload: { stale: keys(queryKeys.tracks(), queryKeys.vaelos()) },
  vaeloUpload: { stale: ({ args }) => [queryKeys.tracks(), queryKeys.vaelo(args[0]), queryKeys.vaelos()] },
  vaeloCoverUpload: { stale: ({ args }) => [queryKeys.vaelo(args[0]), queryKeys.vaelos()] },
  artistImageUpload: { stale: ({ args }) => [queryKeys.artist(args[0]), queryKeys.artists()] },
  playReport: { stale: ({ args }) => [queryKeys.recents(), queryKeys.playStats(args[0])] },
}

export type EffectName = ApiName | keyof DirectEffects

export function effectFor(name: EffectName): CacheEffect<readonly never[], never> | undefined {
  return (operationEffects as Record<string, CacheEffect<readonly never[], never> | undefined>)[name] ??
    (directEffects as unknown as Record<string, CacheEffect<readonly never[], never> | undefined>)[name]
}

/** The record a change edits, when it edits one (see `CacheEffect.scope`). */
export function changeScope(name: EffectName, args: readonly unknown[]): string | undefined {
  const scope = (effectFor(name) as CacheEffect | undefined)?.scope
  return scope ? scope(args) : undefined
}

export function changeCreates(name: EffectName): boolean {
  return (effectFor(name) as CacheEffect | undefined)?.creates === true
}

/** The writes and stale keys one success causes; pure, so the table can be read as data. */
export function planCacheEffect(
  name: EffectName,
  args: readonly unknown[],
  result: unknown,
  context: EffectContext = {},
): { write: ReadonlyArray<readonly [QueryKey, unknown]>; stale: ReadonlyArray<QueryKey> | 'all' } {
  const effect = effectFor(name) as CacheEffect | undefined
  const input = { args, result, context }
  return { write: effect?.write?.(input) ?? [], stale: effect?.stale?.(input) ?? [] }
}

/**
 * Applies a success's row: writes first, then marks stale, which starts reloading what a
 * screen shows. The reloads are not awaited: the change itself is done once the service
 * answered, and lists catch up when their reload ends.
 */
export function applyCacheEffectTo(
  client: QueryClient,
  name: EffectName,
  args: readonly unknown[],
  result: unknown,
  context: EffectContext = {},
): void {
  const plan = planCacheEffect(name, args, result, context)
  for (const [key, value] of plan.write) client.setQueryData(key, value)
  if (plan.stale === 'all') void client.invalidateQueries()
  else markKeysStaleIn(client, plan.stale)
}

export function markKeysStaleIn(client: QueryClient, keysToMark: ReadonlyArray<QueryKey>): void {
  for (const key of keysToMark) void client.invalidateQueries({ queryKey: key })
}
