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
  updateProfile: { write: ({ result }) => [[queryKeys.me(), result]] },
  onboard: { write: ({ result }) => [[queryKeys.me(), result]], stale: () => 'all' },
  createTag: { stale: keys(queryKeys.tags()) },
  updateTrack: {
    write: ({ args, result }) => [[queryKeys.track(args[0]), result]],
    stale: keys(queryKeys.tracks()),
  },
  deleteTrack: { stale: keys(queryKeys.tracks()) },
  bulkUpdateTracks: { stale: keys(queryKeys.tracks(), queryKeys.vaelos()) },
  restoreTrackVersion: {
    stale: ({ args }) => [queryKeys.track(args[0]), queryKeys.trackVersions(args[0]), queryKeys.tracks()],
  },
  deleteTrackVersion: { stale: ({ args }) => [queryKeys.trackVersions(args[0])] },
  saveTrack: { stale: tracksAndRecents },
  saveSharedTrack: { stale: tracksAndRecents },
  saveAttachmentSong: { stale: tracksAndRecents },
  saveSubmission: { stale: tracksAndRecents },
  saveSharedVaelo: { stale: keys(queryKeys.vaelos(), queryKeys.tracks()) },
  saveLyrics: { write: ({ args, result }) => [[queryKeys.lyrics(args[0]), result]] },
  deleteAlternate: { stale: ({ args }) => [queryKeys.track(args[0])] },
  createVaelo: { stale: keys(queryKeys.vaelos()) },
  deleteVaelo: { stale: keys(queryKeys.vaelos()) },
  updateVaelo: {
    write: ({ args, result }) => [[queryKeys.vaelo(args[0]), result]],
    stale: keys(queryKeys.vaelos()),
  },
  createShare: { stale: keys(queryKeys.shares('sent')) },
  revokeShare: { stale: keys(queryKeys.shares('sent'), queryKeys.shares('received')) },
  revokeAllShares: { stale: keys(queryKeys.shares('sent'), queryKeys.shares('received')) },
  createCalendarEvent: { stale: calendarStale },
  updateCalendarEvent: { stale: calendarStale },
  deleteCalendarEvent: { stale: calendarStale },
  addComment: { stale: ({ args }) => [queryKeys.comments(args[0])] },
  deleteComment: {
    stale: ({ context }) => [context.trackId ? queryKeys.comments(context.trackId) : queryKeys.allComments()],
  },
  sendMessage: {
    stale: ({ result }) => [...conversationOf(result), queryKeys.conversations(), queryKeys.unreadMessages()],
  },
  deleteMessage: {
    stale: ({ result }) => [...conversationOf(result), queryKeys.conversations(), queryKeys.unreadMessages()],
  },
  editMessage: { stale: ({ result }) => [...conversationOf(result), queryKeys.conversations()] },
  setMessagePinned: { stale: ({ result }) => conversationOf(result) },
  reactToMessage: { stale: ({ result }) => conversationOf(result) },
  setConversationNickname: { stale: keys(queryKeys.conversations()) },
  renameGroup: { stale: keys(queryKeys.conversations()) },
  leaveGroup: { stale: keys(queryKeys.conversations()) },
  createGroup: { stale: keys(queryKeys.conversations(), queryKeys.unreadMessages()) },
  addGroupMembers: { stale: ({ args }) => [queryKeys.conversations(), queryKeys.conversation(args[0])] },
  markNotificationsRead: { stale: keys(queryKeys.notifications(), queryKeys.unreadNotifications()) },
  createApiKey: { stale: keys(queryKeys.apiKeys()) },
  revokeApiKey: { stale: keys(queryKeys.apiKeys()) },
  applyReferral: { stale: keys(queryKeys.referral(), queryKeys.me()) },
  requestFriend: { stale: friendsAndProfiles },
  acceptFriend: { stale: friendsAndProfiles },
  removeFriend: { stale: friendsAndProfiles },
  setContactMeta: { stale: friendsAndProfiles },
  postVaeloToFeed: { stale: keys(queryKeys.profileFeeds()) },
  likeFeedPost: { stale: feedOf },
  commentFeedPost: { stale: feedOf },
  repostFeedPost: { stale: feedOf },
  deleteFeedPost: { stale: feedOf },
  updateVideo: {
    write: ({ args, result }) => [[queryKeys.video(args[0]), result]],
    stale: keys(queryKeys.videos()),
  },
  deleteVideo: { stale: keys(queryKeys.videos()) },
  createArtist: {
    write: ({ result }) => (result?.id ? [[queryKeys.artist(result.id), result]] : []),
    stale: keys(queryKeys.artists()),
  },
  updateArtist: {
    write: ({ args, result }) => [[queryKeys.artist(args[0]), result]],
    stale: keys(queryKeys.artists()),
  },
  deleteArtist: { stale: keys(queryKeys.artists()) },
  createWorkspace: {
    write: ({ result }) => (result?.id ? [[queryKeys.workspace(result.id), result]] : []),
    stale: keys(queryKeys.workspaces()),
  },
  renameWorkspace: workspaceChange,
  inviteWorkspaceMember: workspaceChange,
  setWorkspaceMemberRole: workspaceChange,
  removeWorkspaceMember: { stale: ({ args }) => [queryKeys.workspace(args[0]), queryKeys.workspaces()] },
  deleteWorkspace: { stale: keys(queryKeys.workspaces()) },
  createInbox: { stale: keys(queryKeys.inboxes()) },
  deleteInbox: { stale: keys(queryKeys.inboxes()) },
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
}

export type EffectName = ApiName | keyof DirectEffects

export function effectFor(name: EffectName): CacheEffect<readonly never[], never> | undefined {
  return (operationEffects as Record<string, CacheEffect<readonly never[], never> | undefined>)[name] ??
    (directEffects as unknown as Record<string, CacheEffect<readonly never[], never> | undefined>)[name]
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
