// The records as the service sends them. Optional fields may be absent; the interface
// treats an absent optional field as empty.

export type IsoTime = string
export type Colour = string
/** Four colour texts: the placeholder cover. */
export type Palette = [Colour, Colour, Colour, Colour] | Colour[]

export const TRACK_STATUSES = ['idea', 'demo', 'rough', 'mix', 'master', 'released'] as const
export type TrackStatus = (typeof TRACK_STATUSES)[number]

export type MusicalKey = 'C' | 'C#' | 'D' | 'D#' | 'E' | 'F' | 'F#' | 'G' | 'G#' | 'A' | 'A#' | 'B' | string
export type Scale = 'major' | 'minor'
export type AnalysisStatus = 'pending' | 'running' | 'done' | 'failed'

export interface TrackAnalysis {
  bpm: number | null
  key: MusicalKey | null
  scale: Scale | null
  camelot: string | null
  energy: number | null
  status: AnalysisStatus
  /** Measured by the service over the whole stored file; absent until measured. */
  loudness?: TrackLoudness | null
}

/** EBU R128 figures of a track's audio, in its own channels and sample rate. */
export interface TrackLoudness {
  /** Integrated loudness; null for silence. */
  integratedLufs: number | null
  loudnessRange: number | null
  /** True peak of each channel, in channel order. */
  truePeakDbtp: (number | null)[]
  channels: number
  sampleRate: number
  measuredAt: IsoTime
}

export interface Credit {
  name: string
  role: string
}

export type SplitSide = 'writer' | 'master'
export interface Split {
  side: SplitSide
  name: string
  role?: string
  pct: number
}

export const CLEARANCE_STATUSES = ['unset', 'one-stop', 'cleared', 'pending', 'restricted'] as const
export type ClearanceStatus = (typeof CLEARANCE_STATUSES)[number]
export interface Clearance {
  status: ClearanceStatus
  masterControl?: string
  pubControl?: string
}

export interface ReleaseInfo {
  distributor?: string
  label?: string
  isrc?: string
  iswc?: string
  upc?: string
  releaseDate?: string
  territory?: string
  primaryGenre?: string
  secondaryGenre?: string
  language?: string
  version?: string
  publisher?: string
  copyright?: string
  phonographic?: string
}

export interface Alternate {
  id: string
  kind: string
  label?: string | null
  fileFormat: string
  audioUrl?: string | null
  downloadUrl?: string | null
  durationSeconds?: number | null
  fileSizeBytes: number
  createdAt: IsoTime
}

export interface Track {
  id: string
  title: string
  artistName: string
  artwork: Palette
  artworkUrl?: string | null
  audioUrl?: string | null
  downloadUrl?: string | null
  peaks?: number[] | null
  durationSeconds: number
  fileFormat: string
  fileSizeBytes: number
  status: TrackStatus
  isExplicit: boolean
  addedAt: IsoTime
  tagIds: string[]
  analysis: TrackAnalysis
  versionLabel?: string | null
  clearance?: Clearance | null
  releaseInfo?: ReleaseInfo | null
  credits?: Credit[] | null
  videoCredits?: Credit[] | null
  splits?: Split[] | null
  alternates?: Alternate[] | null
  /** Set by the interface on a track played from a share ("/shared/<slug>"): its plays count for that share. */
  shareSlug?: string | null
}

export interface TrackUpdate {
  title?: string
  artistName?: string
  status?: TrackStatus
  versionLabel?: string | null
  isExplicit?: boolean
  tagIds?: string[]
  artwork?: Palette
  credits?: Credit[]
  splits?: Split[]
  clearance?: Clearance
  releaseInfo?: ReleaseInfo
  bpm?: number | null
  key?: MusicalKey | null
  scale?: Scale | null
  energy?: number | null
  analysisStatus?: 'done' | 'failed'
}

export interface BulkTrackUpdate {
  ids: string[]
  addTagIds?: string[]
  removeTagIds?: string[]
  status?: TrackStatus
  artistName?: string
  addCredits?: Credit[]
}

export interface TrackVersion {
  id: string
  label?: string | null
  audioUrl?: string | null
  peaks?: number[] | null
  durationSeconds: number
  fileFormat?: string | null
  fileSizeBytes: number
  createdAt: IsoTime
}

export interface Listener {
  displayName?: string
  username?: string
  count: number
  lastPlayedAt: IsoTime
}

export interface PlayStats {
  count: number
  uniqueListeners: number
  listeners: Listener[]
}

export interface LyricLine {
  start: number | null
  end: number | null
  text: string
}

export interface Lyrics {
  content: string
  segments: LyricLine[]
  isInstrumental: boolean
  isEdited: boolean
  updatedAt: IsoTime
}

export type LyricsUpdate = Partial<Pick<Lyrics, 'content' | 'segments' | 'isInstrumental' | 'isEdited'>>

export type VaeloKind = 'vaelo' | 'project' | string

export interface Vaelo {
  id: string
  name: string
  artist: string | null
  kind: VaeloKind
  trackIds: string[]
  isSmart: boolean
  cover: Palette
  artworkUrl?: string | null
  folder: string | null
  tagIds: string[]
  releaseInfo?: ReleaseInfo | null
  updatedAt: IsoTime
}

/**
 * The library's filter, also the rules of a smart vaelo (sent as `smartRules`, so
 * the field names are wire format). Every field is optional; `{}` filters nothing.
 */
export interface LibraryFilter {
  /** Matched against title and artist name. */
  query?: string
  tagIds?: string[]
  /** How `tagIds` combine; "and" when absent. */
  tagMode?: 'and' | 'or'
  statuses?: TrackStatus[]
  /** true keeps only explicit tracks; false or absent does not filter. */
  explicit?: boolean
  /** Inclusive bounds; a bound of 0 counts as set. */
  bpmMin?: number
  bpmMax?: number
  /** Camelot codes, "1A" to "12B". */
  camelot?: string[]
  /** Clearance status values; a track without clearance counts as "unset". */
  clearances?: ClearanceStatus[]
}

export interface VaeloCreate {
  name: string
  kind?: VaeloKind
  isSmart?: boolean
  /** The library filter of a smart vaelo; never read back. */
  smartRules?: LibraryFilter
}

export interface VaeloUpdate {
  name?: string
  artist?: string | null
  trackIds?: string[]
  folder?: string | null
  tagIds?: string[]
  releaseInfo?: ReleaseInfo
}

/**
 * A change of a vaelo's tracks as the member meant it, not as a whole list: composed with
 * the newest list when it is sent, so a change made offline keeps what others changed meanwhile.
 * `add` appends ids the vaelo lacks; `remove` takes ids out; `place` puts ids before `before`
 * (null or an id no longer there: at the end); `takeFrom` names vaelos the added ids leave once
 * the add has succeeded (a move).
 */
export interface VaeloTracksEdit {
  add?: string[]
  remove?: string[]
  place?: { ids: string[]; before: string | null }
  takeFrom?: string[]
}

export interface VaeloTracksResult {
  /** Whether the list changed (an add of tracks already there sends nothing). */
  sent: boolean
}

export interface VaeloStats {
  totalPlays: number
  uniqueListeners: number
  tracks: { trackId: string; title: string; count: number }[]
  listeners: Listener[]
}

export interface Tag {
  id: string
  name: string
  color?: Colour | null
  category: string
}

export type Theme = 'dark' | 'light' | 'system'
export type KeyNotation = 'both' | 'camelot' | 'musical'

export interface UserSettings {
  theme?: Theme
  keyNotation?: KeyNotation
  reduceMotion?: boolean
  workflow?: string
  workspacePrompted?: boolean
  autoDownloadOffline?: boolean
  defaultSharePermission?: SharePermission
  defaultShareExpiryDays?: 0 | 1 | 7 | 30
  allowReshareDefault?: boolean
  profileVisibility?: 'private' | 'public'
  allowMessagesFrom?: 'anyone' | 'shared' | 'none'
  showListenActivity?: boolean
  muteActivityNotifications?: boolean
  epkHeadline?: string
  epkSocials?: Record<string, string>
  /** The delivery target the deliverables panel compares loudness with. */
  loudnessTargetLufs?: number
  truePeakCeilingDbtp?: number
  [member: string]: unknown
}

export interface User {
  id: string
  username: string | null
  displayName: string | null
  email?: string | null
  bio?: string | null
  jobTitle?: string | null
  company?: string | null
  avatarColor?: Colour | null
  avatarUrl?: string | null
  onboarded: boolean
  settings?: UserSettings | null
}

export interface ProfileUpdate {
  displayName?: string | null
  bio?: string | null
  jobTitle?: string | null
  company?: string | null
  avatarColor?: Colour | null
  settings?: UserSettings
}

export interface OnboardingBody {
  username: string
  displayName: string
  bio?: string | null
  avatarColor: Colour
  tosAccepted: boolean
}

export interface UsernameCheck {
  valid: boolean
  available: boolean
}

export const FEATURE_KEYS = [
  'uploads',
  'stratosphere',
  'inboxes',
  'artists',
  'videos',
  'calendar',
  'epk',
  'messages',
  'workspaces',
] as const
export type FeatureKey = (typeof FEATURE_KEYS)[number]
export type Features = Partial<Record<FeatureKey | string, boolean>>

/** A switch hides its route only when the record holds it with the value false. */
export function featureEnabled(features: Features | null | undefined, key: string): boolean {
  return features?.[key] !== false
}

export interface ApiKey {
  id: string
  name: string
  createdAt?: IsoTime
  lastUsedAt?: IsoTime | null
  [field: string]: unknown
}

export interface CreatedApiKey {
  secret: string
  key?: ApiKey
  [field: string]: unknown
}

// Sharing

export type SharePermission = 'stream' | 'download'
export type ShareTargetType = 'track' | 'vaelo'

export interface Share {
  id: string
  slug: string
  targetType: ShareTargetType
  targetId: string
  target?: { title: string; cover?: Palette; artworkUrl?: string | null } | null
  sharedByUsername: string
  sharedWithUsername?: string | null
  permission: SharePermission
  expiresAt?: IsoTime | null
  opens?: number | null
  plays?: number | null
  lastViewedAt?: IsoTime | null
}

export interface ShareScope {
  credits: boolean
  releaseInfo: boolean
  lyrics: boolean
  splits: boolean
  clearance: boolean
}

export interface ShareTheme {
  accent?: Colour
  surface: string
}

export interface ShareCreate {
  targetType: ShareTargetType
  targetId: string
  toUsername: string | null
  permission: SharePermission
  expiresInDays: 1 | 7 | 30 | null
  maxUses: number | null
  scope: ShareScope
  watermark: boolean
  theme: ShareTheme | null
  password: string | null
  followUpDays: number | null
}

/** A share as its recipient opens it: the share, its tracks (only what it includes) and, for a vaelo, the vaelo. */
export interface SharedItem {
  share: Share & { url?: string; scope?: ShareScope; hasPassword?: boolean }
  tracks: Track[]
  vaelo: Vaelo | null
}

// Conversations

export interface Conversation {
  id: string
  isGroup: boolean
  name?: string | null
  members?: { name: string; username: string }[] | null
  otherName?: string | null
  otherUsername?: string | null
  otherColor?: Colour | null
  lastMessageAt: IsoTime
  lastMessagePreview: string
  unreadCount: number
}

export interface EmojiTally {
  emoji: string
  count: number
  mine: boolean
}

export type AttachmentKind = 'song' | 'vaelo' | 'image' | 'file'

export interface MessageAttachment {
  id: string
  kind: AttachmentKind
  expired: boolean
  track?: Pick<Track, 'title' | 'artistName' | 'artwork' | 'artworkUrl' | 'durationSeconds'> | null
  audioUrl?: string | null
  accessExpiresAt?: IsoTime | null
  allowReshare?: boolean
  vaelo?: { name: string; cover: Palette; artworkUrl?: string | null; trackCount: number; slug: string } | null
  fileUrl?: string | null
  filename?: string | null
}

export interface Message {
  id: string
  conversationId: string
  senderUsername?: string | null
  senderName?: string | null
  senderColor?: Colour | null
  mine: boolean
  body: string | null
  createdAt: IsoTime
  editedAt?: IsoTime | null
  readAt?: IsoTime | null
  pinned: boolean
  deleted: boolean
  reply?: { title: string } | null
  replyToMessage?: { snippet: string } | null
  attachments: MessageAttachment[]
  reactions?: EmojiTally[] | null
}

export interface OutgoingSong {
  trackId: string
  accessExpiresAt: IsoTime | null
  allowReshare: boolean
}

export interface OutgoingMessage {
  toUsername?: string | null
  conversationId?: string | null
  body?: string | null
  replyTrackId?: string | null
  replyToId?: string | null
  songs?: OutgoingSong[]
  vaelos?: { vaeloId: string }[]
}

/** Answers of message changes that the cache needs: the conversation they belong to. */
export interface MessageChange {
  conversationId: string
  [field: string]: unknown
}

export interface ForwardLink {
  url: string
  locked: boolean
}

// Comments and notifications

export interface Comment {
  id: string
  authorName?: string | null
  authorUsername?: string | null
  authorColor?: Colour | null
  body: string
  timestampSeconds: number | null
  versionLabel?: string | null
  voiceUrl?: string | null
}

export interface Notification {
  id: string
  type: string
  title: string
  body?: string | null
  trackId?: string | null
  vaeloId?: string | null
  /** The share through which the member reaches the track (a comment on someone else's track). */
  shareSlug?: string | null
  /** The moment of the track it speaks of (a comment's anchor). */
  atSeconds?: number | null
  readAt?: IsoTime | null
  createdAt: IsoTime
}

// Calendar

export interface CalendarEvent {
  id: string
  title: string
  type: string
  color?: Colour | null
  startDate: string
  client: string | null
  notes: string | null
  remindDaysBefore: number[]
  source: string
}

/** The private iCalendar address of the member's calendar, for calendar programs to subscribe to. */
export interface CalendarFeed {
  url: string
  /** The service answers only on this machine: programs elsewhere cannot reach the address. */
  localOnly: boolean
}

export interface CalendarEventInput {
  title: string
  type: string
  startDate: string
  client: string | null
  notes: string | null
  remindDaysBefore: number[]
}

// Member features whose pages are plain lists: their records are kept open.

export interface Friend {
  id: string
  username: string
  displayName?: string | null
  avatarColor?: Colour | null
  [field: string]: unknown
}

export interface FriendsAnswer {
  friends: Friend[]
  [field: string]: unknown
}

export interface Profile {
  id?: string
  username: string
  displayName?: string | null
  [field: string]: unknown
}

export interface FeedPost {
  id: string
  [field: string]: unknown
}

export interface Video {
  id: string
  title?: string
  [field: string]: unknown
}

export interface ArtistLink {
  label: string
  url: string
}

export interface Artist {
  id: string
  name: string
  bio?: string | null
  links?: ArtistLink[]
  imageUrl?: string | null
  /** The library tracks credited to this artist's name, newest first. */
  trackIds?: string[]
  trackCount?: number
  [field: string]: unknown
}

export type WorkspaceRole = 'owner' | 'admin' | 'member'

export interface WorkspaceMember {
  userId?: string
  username?: string | null
  displayName?: string
  avatarColor?: string | null
  role?: string
  [field: string]: unknown
}

export interface Workspace {
  id: string
  name: string
  members?: WorkspaceMember[]
  /** The reader's own role. */
  role?: string
  memberCount?: number
  isOwner?: boolean
  [field: string]: unknown
}

/** One file sent through an inbox's public page. */
export interface InboxSubmission {
  id: string
  name: string
  email?: string | null
  message?: string | null
  filename: string
  fileFormat: string
  fileSizeBytes: number
  audioUrl?: string | null
  downloadUrl?: string | null
  /** The library track made from it by "Save to library". */
  savedTrackId?: string | null
  createdAt: IsoTime
}

export interface Inbox {
  id: string
  name: string
  description?: string | null
  slug?: string
  /** The public page anyone with the link sends files through. */
  url?: string
  submissionCount?: number
  createdAt?: IsoTime
  /** Newest first; only on one inbox's own answer. */
  submissions?: InboxSubmission[]
  [field: string]: unknown
}

export interface ReferralInfo {
  [field: string]: unknown
}

// Track-shaped rows built by the interface for things that are not library tracks.

export const NEUTRAL_ARTWORK: Palette = ['#26262c', '#1c1c21', '#2f2f37', '#161519']

export function emptyAnalysis(): TrackAnalysis {
  return { bpm: null, key: null, scale: null, camelot: null, energy: null, status: 'done' }
}
