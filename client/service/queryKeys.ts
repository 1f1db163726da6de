import { queryOptions } from '@tanstack/react-query'
import { api } from './api'
import type { Track } from './records'

/** A name and an optional id or parameter; compared element by element, prefixes match. */
export type QueryKey = readonly [string] | readonly [string, string]

export const MINUTE = 60_000
export const FEATURES_STALE_MS = 5 * MINUTE

/** Every key of the cache. Screens and cache effects build keys only through this table. */
export const queryKeys = {
  me: () => ['me'] as const,
  features: () => ['features'] as const,
  tags: () => ['tags'] as const,
  tracks: () => ['tracks'] as const,
  track: (id: string) => ['track', id] as const,
  trackVersions: (id: string) => ['trackVersions', id] as const,
  lyrics: (id: string) => ['lyrics', id] as const,
  recents: () => ['recents'] as const,
  vaelos: () => ['vaelos'] as const,
  vaelo: (id: string) => ['vaelo', id] as const,
  vaeloStats: (id: string) => ['vaeloStats', id] as const,
  shares: (box: 'received' | 'sent') => ['shares', box] as const,
  share: (slug: string) => ['share', slug] as const,
  calendar: () => ['calendar'] as const,
  comments: (trackId: string) => ['comments', trackId] as const,
  allComments: () => ['comments'] as const,
  playStats: (id: string) => ['playStats', id] as const,
  conversations: () => ['conversations'] as const,
  conversation: (id: string) => ['conversation', id] as const,
  unreadMessages: () => ['unreadMessages'] as const,
  notifications: () => ['notifications'] as const,
  unreadNotifications: () => ['unreadNotifications'] as const,
  friends: () => ['friends'] as const,
  profile: (username: string) => ['profile', username] as const,
  profiles: () => ['profile'] as const,
  profileFeed: (username: string) => ['profileFeed', username] as const,
  profileFeeds: () => ['profileFeed'] as const,
  videos: () => ['videos'] as const,
  video: (id: string) => ['video', id] as const,
  artists: () => ['artists'] as const,
  artist: (id: string) => ['artist', id] as const,
  referral: () => ['referral'] as const,
  workspaces: () => ['workspaces'] as const,
  workspace: (id: string) => ['workspace', id] as const,
  inboxes: () => ['inboxes'] as const,
  inbox: (id: string) => ['inbox', id] as const,
  /** Every inbox page at once. */
  inboxAll: () => ['inbox'] as const,
  apiKeys: () => ['apiKeys'] as const,
} satisfies Record<string, (...args: never[]) => QueryKey>

type Param = string | null | undefined

/** A keyed entry with an empty parameter stays idle: no request, no entry. */
function keyed<K extends QueryKey, T>(key: K, param: Param, load: (value: string) => Promise<T>) {
  return queryOptions({
    queryKey: key,
    queryFn: () => load(param as string),
    enabled: Boolean(param),
  })
}

let libraryTrack: (id: string) => Track | undefined = () => undefined

/**
 * Where a track page finds the track before its own answer arrives: the library list. A
 * track opened offline then shows from the saved library instead of failing.
 */
export function setLibraryLookup(lookup: (id: string) => Track | undefined): void {
  libraryTrack = lookup
}

/** Reloaded only while a screen uses the entry and the window is visible. */
const polled = (ms: number) => ({ refetchInterval: ms, refetchIntervalInBackground: false })

/** The query of every key: which operation fills it and its own options. */
export const queries = {
  me: () => queryOptions({ queryKey: queryKeys.me(), queryFn: api.me }),
  features: () => queryOptions({ queryKey: queryKeys.features(), queryFn: api.features, staleTime: FEATURES_STALE_MS }),
  tags: () => queryOptions({ queryKey: queryKeys.tags(), queryFn: api.tags }),
  tracks: () => queryOptions({ queryKey: queryKeys.tracks(), queryFn: api.tracks }),
  track: (id: Param) => ({
    ...keyed(queryKeys.track(id ?? ''), id, api.track),
    placeholderData: () => (id ? libraryTrack(id) : undefined),
  }),
  trackVersions: (id: Param) => keyed(queryKeys.trackVersions(id ?? ''), id, api.trackVersions),
  lyrics: (id: Param) => keyed(queryKeys.lyrics(id ?? ''), id, api.lyrics),
  recents: () => queryOptions({ queryKey: queryKeys.recents(), queryFn: api.recentTracks }),
  vaelos: () => queryOptions({ queryKey: queryKeys.vaelos(), queryFn: api.vaelos }),
  vaelo: (id: Param) => keyed(queryKeys.vaelo(id ?? ''), id, api.vaelo),
  vaeloStats: (id: Param) => keyed(queryKeys.vaeloStats(id ?? ''), id, api.vaeloStats),
  receivedShares: () => queryOptions({ queryKey: queryKeys.shares('received'), queryFn: api.receivedShares }),
  sentShares: () => queryOptions({ queryKey: queryKeys.shares('sent'), queryFn: api.sentShares }),
  share: (slug: Param) => ({ ...keyed(queryKeys.share(slug ?? ''), slug, api.share), retry: false }),
  calendar: () => queryOptions({ queryKey: queryKeys.calendar(), queryFn: api.calendar }),
  comments: (trackId: Param) => keyed(queryKeys.comments(trackId ?? ''), trackId, api.comments),
  playStats: (id: Param) => keyed(queryKeys.playStats(id ?? ''), id, api.playStats),
  conversations: () =>
    queryOptions({ queryKey: queryKeys.conversations(), queryFn: api.conversations, ...polled(15_000) }),
  conversation: (id: Param) => ({ ...keyed(queryKeys.conversation(id ?? ''), id, api.conversation), ...polled(5_000) }),
  unreadMessages: () =>
    queryOptions({ queryKey: queryKeys.unreadMessages(), queryFn: api.unreadMessages, ...polled(30_000) }),
  notifications: () =>
    queryOptions({ queryKey: queryKeys.notifications(), queryFn: api.notifications, ...polled(30_000) }),
  unreadNotifications: () =>
    queryOptions({ queryKey: queryKeys.unreadNotifications(), queryFn: api.unreadNotifications, ...polled(30_000) }),
  friends: () => queryOptions({ queryKey: queryKeys.friends(), queryFn: api.friends }),
  profile: (username: Param) => keyed(queryKeys.profile(username ?? ''), username, api.profile),
  profileFeed: (username: Param) => keyed(queryKeys.profileFeed(username ?? ''), username, api.profileFeed),
  videos: () => queryOptions({ queryKey: queryKeys.videos(), queryFn: api.videos }),
  video: (id: Param) => keyed(queryKeys.video(id ?? ''), id, api.video),
  artists: () => queryOptions({ queryKey: queryKeys.artists(), queryFn: api.artists }),
  artist: (id: Param) => keyed(queryKeys.artist(id ?? ''), id, api.artist),
  referral: () => queryOptions({ queryKey: queryKeys.referral(), queryFn: api.referralInfo }),
  workspaces: () => queryOptions({ queryKey: queryKeys.workspaces(), queryFn: api.workspaces }),
  workspace: (id: Param) => keyed(queryKeys.workspace(id ?? ''), id, api.workspace),
  inboxes: () => queryOptions({ queryKey: queryKeys.inboxes(), queryFn: api.inboxes }),
  inbox: (id: Param) => ({ ...keyed(queryKeys.inbox(id ?? ''), id, api.inbox), ...polled(20_000) }),
  apiKeys: () => queryOptions({ queryKey: queryKeys.apiKeys(), queryFn: api.apiKeys }),
}
