import { apiFormRequest, apiRequest } from './request'
import type {
  ApiKey,
  Artist,
  BulkTrackUpdate,
  CalendarEvent,
  CalendarEventInput,
  CalendarFeed,
  TrackLoudness,
  Comment,
  Conversation,
  CreatedApiKey,
  FeedPost,
  Features,
  ForwardLink,
  FriendsAnswer,
  Inbox,
  Lyrics,
  LyricsUpdate,
  Message,
  MessageChange,
  Notification,
  OnboardingBody,
  OutgoingMessage,
  PlayStats,
  Profile,
  ProfileUpdate,
  ReferralInfo,
  Share,
  ShareCreate,
  SharedItem,
  Tag,
  Track,
  TrackUpdate,
  TrackVersion,
  User,
  UsernameCheck,
  Vaelo,
  VaeloCreate,
  VaeloStats,
  VaeloUpdate,
  Video,
  Workspace,
  VaeloTracksEdit,
  VaeloTracksResult,
} from './records'

type Answer = Record<string, unknown>

/** An OK answer that is not a JSON object fails here, not with an `ApiError`. */
function field<T>(answer: unknown, name: string): T {
  if (answer === null || typeof answer !== 'object' || Array.isArray(answer)) {
    throw new TypeError(`The service's answer has no "${name}".`)
  }
  return (answer as Answer)[name] as T
}

function whole<T>(answer: unknown): T {
  if (answer === null || typeof answer !== 'object') throw new TypeError("The service's answer is not an object.")
  return answer as T
}

const seg = encodeURIComponent

type VaeloTracksEditor = (id: string, edit: VaeloTracksEdit) => Promise<VaeloTracksResult>
let vaeloTracksEditor: VaeloTracksEditor | null = null

/**
 * The library's vaelo writer composes track changes (it serialises them per vaelo and reads
 * the newest list); it hands itself over here so those changes wait, persist and replay
 * like every other change.
 */
export function setVaeloTracksEditor(editor: VaeloTracksEditor | null): void {
  vaeloTracksEditor = editor
}

const get = (path: string) => apiRequest(path)
const send = (method: string, path: string, body?: unknown) =>
  apiRequest(path, { method, body: body === undefined ? undefined : JSON.stringify(body) })

async function done(request: Promise<unknown>): Promise<void> {
  await request
}

export interface FeedbackReport {
  subject: string
  message: string
  path?: string | null
  images?: Blob[]
}

/** Multipart: one JSON part "payload" and one "file" part per attached file. */
export async function sendMessage(message: OutgoingMessage, files: File[] = []): Promise<Message> {
  const payload = {
    toUsername: message.toUsername ?? null,
    conversationId: message.conversationId ?? null,
    body: message.body ?? null,
    replyTrackId: message.replyTrackId ?? null,
    replyToId: message.replyToId ?? null,
    songs: message.songs ?? [],
    vaelos: message.vaelos ?? [],
  }
  const form = new FormData()
  form.append('payload', JSON.stringify(payload))
  for (const file of files) form.append('file', file, file.name)
  return field<Message>(await apiFormRequest('/api/messages', form), 'message')
}

export async function sendFeedback(report: FeedbackReport): Promise<void> {
  const form = new FormData()
  form.append('subject', report.subject)
  form.append('message', report.message)
  if (report.path) form.append('path', report.path)
  for (const image of report.images ?? []) {
    if (image instanceof File) form.append('image', image, image.name)
    else form.append('image', image)
  }
  await apiFormRequest('/api/feedback', form)
}

/** Every service operation a screen of the program calls, each returning one field of its answer. */
export const api = {
  // Account and profile
  me: async () => field<User | null | undefined>(await get('/api/me'), 'user') ?? null,
  updateProfile: async (body: ProfileUpdate) => field<User>(await send('PATCH', '/api/me', body), 'user'),
  onboard: async (body: OnboardingBody) => field<User>(await send('POST', '/api/auth/onboarding', body), 'user'),
  checkUsername: async (username: string) =>
    whole<UsernameCheck>(await get(`/api/auth/onboarding?username=${seg(username)}`)),
  removeAvatar: (): Promise<void> => done(send('DELETE', '/api/me/avatar')),
  features: async () => field<Features | null>(await get('/api/features'), 'features') ?? {},
  apiKeys: async () => field<ApiKey[]>(await get('/api/keys'), 'keys'),
  createApiKey: async (name: string) => whole<CreatedApiKey>(await send('POST', '/api/keys', { name })),
  revokeApiKey: (id: string): Promise<void> => done(send('DELETE', `/api/keys/${seg(id)}`)),
  referralInfo: async () => whole<ReferralInfo>(await get('/api/referrals')),
  applyReferral: async (code: string) => whole<Answer>(await send('POST', '/api/referrals', { code })),
  requestAccountDeletion: (reason: string): Promise<void> =>
    done(send('POST', '/api/account/delete-request', { reason })),
  sendFeedback,

  // Tags
  tags: async () => field<Tag[]>(await get('/api/tags'), 'tags'),
  createTag: async (body: { name: string; category: string }) => field<Tag>(await send('POST', '/api/tags', body), 'tag'),

  // Tracks
  tracks: async () => field<Track[]>(await get('/api/tracks'), 'tracks'),
  recentTracks: async () => field<Track[]>(await get('/api/recents'), 'tracks'),
  track: async (id: string) => field<Track>(await get(`/api/tracks/${seg(id)}`), 'track'),
  updateTrack: async (id: string, patch: TrackUpdate) =>
    field<Track>(await send('PATCH', `/api/tracks/${seg(id)}`, patch), 'track'),
  deleteTrack: (id: string): Promise<void> => done(send('DELETE', `/api/tracks/${seg(id)}`)),
  bulkUpdateTracks: async (body: BulkTrackUpdate) => whole<Answer>(await send('POST', '/api/tracks/bulk', body)),
  saveTrack: async (id: string) => field<Track>(await send('POST', `/api/tracks/${seg(id)}/save`), 'track'),
  trackVersions: async (id: string) => field<TrackVersion[]>(await get(`/api/tracks/${seg(id)}/versions`), 'versions'),
  restoreTrackVersion: async (id: string, versionId: string) =>
    field<Track>(await send('POST', `/api/tracks/${seg(id)}/versions/${seg(versionId)}`), 'track'),
  deleteTrackVersion: (id: string, versionId: string): Promise<void> =>
    done(send('DELETE', `/api/tracks/${seg(id)}/versions/${seg(versionId)}`)),
  lyrics: async (id: string) => field<Lyrics | null | undefined>(await get(`/api/tracks/${seg(id)}/lyrics`), 'lyrics') ?? null,
  saveLyrics: async (id: string, body: LyricsUpdate) =>
    field<Lyrics>(await send('PUT', `/api/tracks/${seg(id)}/lyrics`, body), 'lyrics'),
  deleteAlternate: (id: string, alternateId: string): Promise<void> =>
    done(send('DELETE', `/api/tracks/${seg(id)}/alternates/${seg(alternateId)}`)),
  playStats: async (id: string) => field<PlayStats>(await get(`/api/tracks/${seg(id)}/plays`), 'stats'),
  recordPlay: (id: string): Promise<void> => done(send('POST', `/api/tracks/${seg(id)}/play`)),

  // Comments
  comments: async (trackId: string) => field<Comment[]>(await get(`/api/tracks/${seg(trackId)}/comments`), 'comments'),
  addComment: async (trackId: string, body: { body: string; timestampSeconds: number | null }) =>
    field<Comment>(await send('POST', `/api/tracks/${seg(trackId)}/comments`, body), 'comment'),
  deleteComment: (id: string): Promise<void> => done(send('DELETE', `/api/comments/${seg(id)}`)),

  // Vaelos
  vaelos: async () => field<Vaelo[]>(await get('/api/vaelos'), 'vaelos'),
  vaelo: async (id: string) => field<Vaelo>(await get(`/api/vaelos/${seg(id)}`), 'vaelo'),
  createVaelo: async (body: VaeloCreate) => field<Vaelo>(await send('POST', '/api/vaelos', body), 'vaelo'),
  updateVaelo: async (id: string, patch: VaeloUpdate) =>
    field<Vaelo>(await send('PATCH', `/api/vaelos/${seg(id)}`, patch), 'vaelo'),
  deleteVaelo: (id: string): Promise<void> => done(send('DELETE', `/api/vaelos/${seg(id)}`)),
  editVaeloTracks: (id: string, edit: VaeloTracksEdit): Promise<VaeloTracksResult> => {
    if (!vaeloTracksEditor) return Promise.reject(new Error('Could not change the vaelo.'))
    return vaeloTracksEditor(id, edit)
  },
  vaeloStats: async (id: string) => whole<VaeloStats>(await get(`/api/vaelos/${seg(id)}/stats`)),

  // Shares
  createShare: async (body: ShareCreate) => field<Share>(await send('POST', '/api/shares', body), 'share'),
  receivedShares: async () => field<Share[]>(await get('/api/shares?box=received'), 'shares'),
  sentShares: async () => field<Share[]>(await get('/api/shares?box=sent'), 'shares'),
  revokeShare: (id: string): Promise<void> => done(send('DELETE', `/api/shares/${seg(id)}`)),
  revokeAllShares: async () => whole<{ count: number }>(await send('POST', '/api/shares/revoke-all')),
  saveSharedTrack: async (slug: string, trackId: string) =>
    field<Track>(await send('POST', `/api/share/${seg(slug)}/save/${seg(trackId)}`), 'track'),
  saveSharedVaelo: async (slug: string) => field<Vaelo>(await send('POST', `/api/share/${seg(slug)}/save-vaelo`), 'vaelo'),
  recordSharePlay: (slug: string, trackId: string): Promise<void> =>
    done(send('POST', `/api/share/${seg(slug)}/play/${seg(trackId)}`)),
  share: async (slug: string) => whole<SharedItem>(await get(`/api/share/${seg(slug)}`)),
  unlockShare: async (slug: string, password: string) =>
    whole<SharedItem>(await send('POST', `/api/share/${seg(slug)}/unlock`, { password })),

  // Calendar
  calendar: async () => field<CalendarEvent[]>(await get('/api/calendar'), 'events'),
  createCalendarEvent: async (body: CalendarEventInput) =>
    field<CalendarEvent>(await send('POST', '/api/calendar', body), 'event'),
  updateCalendarEvent: async (id: string, body: CalendarEventInput) =>
    field<CalendarEvent>(await send('PATCH', `/api/calendar/${seg(id)}`, body), 'event'),
  deleteCalendarEvent: (id: string): Promise<void> => done(send('DELETE', `/api/calendar/${seg(id)}`)),
  measureLoudness: async (id: string) => field<TrackLoudness>(await send('POST', `/api/tracks/${seg(id)}/loudness`, {}), 'loudness'),
  // The feed's address is a secret: screens keep it in their own state, never in a query entry.
  calendarFeed: async () => field<CalendarFeed>(await get('/api/calendar/feed'), 'feed'),
  renewCalendarFeed: async () => field<CalendarFeed>(await send('POST', '/api/calendar/feed', {}), 'feed'),

  // Conversations and messages
  conversations: async () => field<Conversation[]>(await get('/api/conversations'), 'conversations'),
  conversation: async (id: string) => field<Message[]>(await get(`/api/conversations/${seg(id)}`), 'messages'),
  createGroup: async (body: { name: string; usernames: string[] }) =>
    whole<{ id: string } & Answer>(await send('POST', '/api/conversations', body)),
  setConversationNickname: (id: string, nickname: string | null): Promise<void> =>
    done(send('PATCH', `/api/conversations/${seg(id)}`, { nickname })),
  renameGroup: (id: string, name: string): Promise<void> => done(send('PATCH', `/api/conversations/${seg(id)}`, { name })),
  addGroupMembers: (id: string, usernames: string[]): Promise<void> =>
    done(send('PATCH', `/api/conversations/${seg(id)}`, { addUsernames: usernames })),
  leaveGroup: (id: string): Promise<void> => done(send('PATCH', `/api/conversations/${seg(id)}`, { leave: true })),
  unreadMessages: async () => field<number>(await get('/api/messages/unread'), 'count') ?? 0,
  sendMessage,
  editMessage: async (id: string, body: string) =>
    whole<MessageChange>(await send('PATCH', `/api/messages/${seg(id)}`, { body })),
  deleteMessage: async (id: string) => whole<MessageChange>(await send('DELETE', `/api/messages/${seg(id)}`)),
  setMessagePinned: async (id: string, pinned: boolean) =>
    whole<MessageChange>(await send(pinned ? 'POST' : 'DELETE', `/api/messages/${seg(id)}/pin`)),
  reactToMessage: async (id: string, emoji: string) =>
    whole<MessageChange>(await send('POST', `/api/messages/${seg(id)}/react`, { emoji })),
  saveAttachmentSong: async (id: string) =>
    field<Track>(await send('POST', `/api/messages/attachments/${seg(id)}/save`), 'track'),
  createForwardLink: async (id: string) =>
    field<ForwardLink>(await send('POST', `/api/messages/attachments/${seg(id)}/forward`), 'link'),

  // Notifications
  notifications: async () => field<Notification[]>(await get('/api/notifications'), 'notifications'),
  unreadNotifications: async () => field<number>(await get('/api/notifications/unread'), 'count') ?? 0,
  markNotificationsRead: (): Promise<void> => done(send('POST', '/api/notifications')),
  markNotificationRead: (id: string): Promise<void> => done(send('POST', '/api/notifications', { ids: [id] })),

  // Friends, profiles and feed
  friends: async () => whole<FriendsAnswer>(await get('/api/friends')),
  requestFriend: async (username: string) => field<string>(await send('POST', '/api/friends', { username }), 'status'),
  acceptFriend: (id: string): Promise<void> => done(send('POST', `/api/friends/${seg(id)}`)),
  removeFriend: (id: string): Promise<void> => done(send('DELETE', `/api/friends/${seg(id)}`)),
  profile: async (username: string) => field<Profile>(await get(`/api/users/${seg(username)}`), 'profile'),
  setContactMeta: (userId: string, body: { nickname: string | null; note: string | null }): Promise<void> =>
    done(send('PATCH', `/api/contacts/${seg(userId)}`, body)),
  profileFeed: async (username: string) => field<FeedPost[]>(await get(`/api/users/${seg(username)}/feed`), 'posts'),
  postVaeloToFeed: async (body: { vaeloId: string; caption: string }) =>
    field<FeedPost>(await send('POST', '/api/feed', body), 'post'),
  deleteFeedPost: (id: string): Promise<void> => done(send('DELETE', `/api/feed/${seg(id)}`)),
  likeFeedPost: (id: string, liked: boolean): Promise<void> =>
    done(send(liked ? 'POST' : 'DELETE', `/api/feed/${seg(id)}/like`)),
  commentFeedPost: async (id: string, body: string) =>
    field<Answer>(await send('POST', `/api/feed/${seg(id)}/comments`, { body }), 'comment'),
  repostFeedPost: (id: string): Promise<void> => done(send('POST', `/api/feed/${seg(id)}/repost`)),

  // Music videos
  videos: async () => field<Video[]>(await get('/api/videos'), 'videos'),
  video: async (id: string) => field<Video>(await get(`/api/videos/${seg(id)}`), 'video'),
  updateVideo: async (id: string, patch: Partial<Video>) =>
    field<Video>(await send('PATCH', `/api/videos/${seg(id)}`, patch), 'video'),
  deleteVideo: (id: string): Promise<void> => done(send('DELETE', `/api/videos/${seg(id)}`)),

  // Artist roster
  artists: async () => field<Artist[]>(await get('/api/artists'), 'artists'),
  artist: async (id: string) => field<Artist>(await get(`/api/artists/${seg(id)}`), 'artist'),
  createArtist: async (body: Partial<Artist> & { name: string }) =>
    field<Artist>(await send('POST', '/api/artists', body), 'artist'),
  updateArtist: async (id: string, patch: Partial<Artist>) =>
    field<Artist>(await send('PATCH', `/api/artists/${seg(id)}`, patch), 'artist'),
  deleteArtist: (id: string): Promise<void> => done(send('DELETE', `/api/artists/${seg(id)}`)),

  // Workspaces
  workspaces: async () => field<Workspace[]>(await get('/api/workspaces'), 'workspaces'),
  workspace: async (id: string) => field<Workspace>(await get(`/api/workspaces/${seg(id)}`), 'workspace'),
  createWorkspace: async (name: string) => field<Workspace>(await send('POST', '/api/workspaces', { name }), 'workspace'),
  renameWorkspace: async (id: string, name: string) =>
    field<Workspace | undefined>(await send('PATCH', `/api/workspaces/${seg(id)}`, { name }), 'workspace'),
  deleteWorkspace: (id: string): Promise<void> => done(send('DELETE', `/api/workspaces/${seg(id)}`)),
  inviteWorkspaceMember: async (id: string, username: string, role = 'member') =>
    field<Workspace | undefined>(await send('POST', `/api/workspaces/${seg(id)}/members`, { username, role }), 'workspace'),
  setWorkspaceMemberRole: async (id: string, userId: string, role: string) =>
    field<Workspace | undefined>(
      await send('PATCH', `/api/workspaces/${seg(id)}/members/${seg(userId)}`, { role }),
      'workspace',
    ),
  removeWorkspaceMember: (id: string, userId: string): Promise<void> =>
    done(send('DELETE', `/api/workspaces/${seg(id)}/members/${seg(userId)}`)),

  // Submission inboxes
  inboxes: async () => field<Inbox[]>(await get('/api/inboxes'), 'inboxes'),
  inbox: async (id: string) => field<Inbox>(await get(`/api/inboxes/${seg(id)}`), 'inbox'),
  createInbox: async (body: { name: string; description: string }) =>
    field<Inbox>(await send('POST', '/api/inboxes', body), 'inbox'),
  deleteInbox: (id: string): Promise<void> => done(send('DELETE', `/api/inboxes/${seg(id)}`)),
  saveSubmission: async (id: string) => field<Track>(await send('POST', `/api/inbox-submissions/${seg(id)}/save`), 'track'),
}

export type Api = typeof api
export type ApiName = keyof Api
export type ApiArgs<K extends ApiName> = Parameters<Api[K]>
export type ApiResult<K extends ApiName> = Awaited<ReturnType<Api[K]>>
