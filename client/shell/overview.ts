import { pathFor, receivedItemPath } from '../kit/routes'

// The overview page's greeting and its "Needs you today" list.

export function greetingFor(hour: number): string {
  if (hour < 5) return 'Up late'
  if (hour < 12) return 'Good morning'
  if (hour < 18) return 'Good afternoon'
  return 'Good evening'
}

export function greetingName(user: { displayName?: string | null; username?: string | null } | null | undefined): string {
  const first = (user?.displayName ?? '').trim().split(/\s+/)[0]
  if (first) return first
  if (user?.username) return user.username
  return 'there'
}

export function greeting(hour: number, user: Parameters<typeof greetingName>[0]): string {
  return `${greetingFor(hour)}, ${greetingName(user)}.`
}

interface ConversationLike {
  id: string
  isGroup?: boolean
  name?: string | null
  otherName?: string | null
  otherUsername?: string | null
  lastMessagePreview?: string | null
  unreadCount?: number | null
}

interface ShareLike {
  id: string
  slug: string
  targetType?: string | null
  targetId?: string | null
  target?: { title?: string | null } | null
  sharedByUsername?: string | null
}

interface NotificationLike {
  id: string
  type?: string | null
  title?: string | null
  body?: string | null
  trackId?: string | null
  vaeloId?: string | null
  readAt?: string | null
}

export interface NeedsItem {
  key: string
  kind: 'message' | 'share' | 'notification'
  title: string
  subtitle: string
  action: 'Reply' | 'Review' | 'Open'
  route: string
}

const PER_KIND = 3
const TOTAL = 6

function conversationName(c: ConversationLike): string {
  if (c.isGroup) return c.name || 'Group'
  if (c.otherName) return c.otherName
  return `@${c.otherUsername ?? ''}`
}

export function needsYouToday(
  conversations: readonly ConversationLike[] | null | undefined,
  shares: readonly ShareLike[] | null | undefined,
  notifications: readonly NotificationLike[] | null | undefined,
): NeedsItem[] {
  const items: NeedsItem[] = []
  for (const c of (conversations ?? []).filter((c) => (c.unreadCount ?? 0) > 0).slice(0, PER_KIND)) {
    items.push({
      key: `c:${c.id}`,
      kind: 'message',
      title: `${conversationName(c)} messaged you`,
      subtitle: c.lastMessagePreview || `${c.unreadCount} unread`,
      action: 'Reply',
      route: '/messages',
    })
  }
  for (const s of (shares ?? []).slice(0, PER_KIND)) {
    const type = s.targetType ?? 'track'
    items.push({
      key: `s:${s.id}`,
      kind: 'share',
      title: `@${s.sharedByUsername ?? ''} shared ${s.target?.title || 'a vaelo'}`,
      subtitle: `${type} · review`,
      action: 'Review',
      // A received share opens as shared: the item's own page belongs to its owner.
      route: pathFor({ kind: 'sharedItem', slug: s.slug }),
    })
  }
  for (const n of (notifications ?? []).filter((n) => !n.readAt).slice(0, PER_KIND)) {
    items.push({
      key: `n:${n.id}`,
      kind: 'notification',
      title: n.title ?? '',
      subtitle: n.body ?? '',
      action: 'Open',
      route:
        n.type === 'share'
          ? receivedItemPath(shares, n)
          : n.trackId
            ? pathFor({ kind: 'track', id: n.trackId })
            : n.type === 'message'
              ? '/messages'
              : '/shared',
    })
  }
  return items.slice(0, TOTAL)
}

export function needsYouLine(count: number): string {
  if (count === 0) return 'You’re all caught up'
  return count === 1 ? '1 thing needs you today' : `${count} things need you today`
}
