import type { Notification, Share } from '../../service'
import { pathFor, trackCommentsPath } from '../../kit/routes'

// Where a notification leads. A "share" notification opens the received item inside the
// program ("/shared/<slug>"); the notification names only the track or vaelo, so the slug
// is found among the member's received shares, the newest match first.

type ShareLike = Pick<Share, 'slug' | 'targetType' | 'targetId'>

/** The received share a notification speaks of, if the list holds it. */
export function sharedSlugFor(n: Pick<Notification, 'trackId' | 'vaeloId'>, received: readonly ShareLike[] | null | undefined): string | null {
  const targetType = n.trackId ? 'track' : n.vaeloId ? 'vaelo' : null
  const targetId = n.trackId ?? n.vaeloId
  if (!targetType || !targetId) return null
  const match = (received ?? []).find((s) => s.targetId === targetId && (s.targetType ?? 'track') === targetType)
  return match?.slug ?? null
}

function shareTarget(n: Notification, received: readonly ShareLike[] | null | undefined): string {
  const slug = sharedSlugFor(n, received)
  return slug ? pathFor({ kind: 'sharedItem', slug }) : pathFor({ kind: 'shared' })
}

/**
 * A comment: the track's owner goes to its Comments tab at the comment's moment; the other
 * commenters cannot open the owner's track and go to the share they commented through.
 */
function commentTarget(n: Notification): string | null {
  if (n.shareSlug) return pathFor({ kind: 'sharedItem', slug: n.shareSlug })
  return n.trackId ? trackCommentsPath(n.trackId, n.atSeconds) : null
}

/** From the bell: shares, else the track, else the vaelo, else the inboxes (a submission names none), else nowhere. */
export function bellTarget(n: Notification, received?: readonly ShareLike[] | null): string | null {
  if (n.type === 'share') return shareTarget(n, received)
  if (n.type === 'comment') return commentTarget(n)
  if (n.trackId) return pathFor({ kind: 'track', id: n.trackId })
  if (n.vaeloId) return pathFor({ kind: 'vaelo', id: n.vaeloId })
  if (n.type === 'inbox') return pathFor({ kind: 'inboxes' })
  return null
}

/** From a pop-up: shares, else the track, else messages, else the inboxes, else nowhere. */
export function toastTarget(n: Notification, received?: readonly ShareLike[] | null): string | null {
  if (n.type === 'share') return shareTarget(n, received)
  if (n.type === 'comment') return commentTarget(n)
  if (n.trackId) return pathFor({ kind: 'track', id: n.trackId })
  if (n.type === 'message') return pathFor({ kind: 'messages' })
  if (n.type === 'inbox') return pathFor({ kind: 'inboxes' })
  return null
}

/** The bell's badge: nothing at 0, the count up to 9, then "9+". */
export function badgeText(unread: number | null | undefined): string | null {
  if (!unread || !Number.isFinite(unread) || unread <= 0) return null
  return unread > 9 ? '9+' : String(Math.trunc(unread))
}
