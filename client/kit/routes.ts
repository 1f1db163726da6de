// Hash routes: the current route is the window address after "#", "/overview"
// when empty; parameters after a prefix are URL-decoded. `resolveRoute` reads a
// route, `pathFor` writes one: every in-window address is built here.

export type Page =
  | { kind: 'overview' }
  | { kind: 'recents' }
  | { kind: 'library' }
  | { kind: 'vaelos' }
  | { kind: 'vaelo'; id: string }
  | { kind: 'track'; id: string }
  | { kind: 'shared' }
  | { kind: 'sharedItem'; slug: string }
  | { kind: 'sent' }
  | { kind: 'messages' }
  | { kind: 'calendar' }
  | { kind: 'settings' }
  | { kind: 'profile'; username: string }
  | { kind: 'artists' }
  | { kind: 'artist'; id: string }
  | { kind: 'videos' }
  | { kind: 'video'; id: string }
  | { kind: 'inboxes' }
  | { kind: 'inbox'; id: string }
  | { kind: 'workspaces' }
  | { kind: 'workspace'; id: string }
  | { kind: 'epk' }

export const START_ROUTE = '/overview'

/** The route named by a location hash ("#/library" → "/library"). */
export function routeFromHash(hash: string): string {
  const path = hash.startsWith('#') ? hash.slice(1) : hash
  return path === '' ? START_ROUTE : path
}

export function hashForRoute(path: string): string {
  return `#${path}`
}

const EXACT: Record<string, Page> = {
  '/overview': { kind: 'overview' },
  '/recents': { kind: 'recents' },
  '/library': { kind: 'library' },
  '/vaelos': { kind: 'vaelos' },
  '/projects': { kind: 'vaelos' },
  '/shared': { kind: 'shared' },
  '/sent': { kind: 'sent' },
  '/messages': { kind: 'messages' },
  '/calendar': { kind: 'calendar' },
  '/settings': { kind: 'settings' },
  '/artists': { kind: 'artists' },
  '/videos': { kind: 'videos' },
  '/inboxes': { kind: 'inboxes' },
  '/workspaces': { kind: 'workspaces' },
  '/epk': { kind: 'epk' },
}

const WITH_PARAMETER: [prefix: string, make: (value: string) => Page][] = [
  ['/vaelo/', (id) => ({ kind: 'vaelo', id })],
  ['/project/', (id) => ({ kind: 'vaelo', id })],
  ['/track/', (id) => ({ kind: 'track', id })],
  ['/shared/', (slug) => ({ kind: 'sharedItem', slug })],
  ['/u/', (username) => ({ kind: 'profile', username })],
  ['/artist/', (id) => ({ kind: 'artist', id })],
  ['/video/', (id) => ({ kind: 'video', id })],
  ['/workspace/', (id) => ({ kind: 'workspace', id })],
  ['/inbox/', (id) => ({ kind: 'inbox', id })],
]

function decode(value: string): string {
  try {
    return decodeURIComponent(value)
  } catch {
    return value // a lone "%" is kept as typed rather than dropping the route
  }
}

/** The page for a route; anything unknown (including "/stratosphere") is the library. */
export function resolveRoute(path: string): Page {
  const bare = path.split('?')[0]
  const exact = EXACT[bare]
  if (exact) return exact
  for (const [prefix, make] of WITH_PARAMETER) {
    if (bare.startsWith(prefix) && bare.length > prefix.length) return make(decode(bare.slice(prefix.length)))
  }
  return { kind: 'library' }
}

const PLAIN: Record<string, string> = Object.fromEntries(
  Object.entries(EXACT)
    .filter(([path]) => path !== '/projects')
    .map(([path, page]) => [page.kind, path]),
)

const enc = encodeURIComponent

export interface PathOptions {
  /**
   * The vaelo card the link sits on. Only there does a vaelo of kind "project" open under
   * "/project/<id>"; the sidebar, the palette and navigation after creating use "/vaelo/<id>".
   */
  card?: { kind?: string | null }
}

/** The route of a page; `resolveRoute(pathFor(page))` gives the page back. */
export function pathFor(page: Page, options: PathOptions = {}): string {
  switch (page.kind) {
    case 'vaelo':
      return `/${options.card?.kind === 'project' ? 'project' : 'vaelo'}/${enc(page.id)}`
    case 'track':
      return `/track/${enc(page.id)}`
    case 'sharedItem':
      return `/shared/${enc(page.slug)}`
    case 'profile':
      return `/u/${enc(page.username)}`
    case 'artist':
      return `/artist/${enc(page.id)}`
    case 'video':
      return `/video/${enc(page.id)}`
    case 'workspace':
      return `/workspace/${enc(page.id)}`
    case 'inbox':
      return `/inbox/${enc(page.id)}`
    default:
      return PLAIN[page.kind]
  }
}

/** The route of a shared item ("track" or "vaelo"); anything else is taken for a track. */
export function sharedTargetPath(targetType: string | null | undefined, targetId: string): string {
  return pathFor(targetType === 'vaelo' ? { kind: 'vaelo', id: targetId } : { kind: 'track', id: targetId })
}

/**
 * Where a notice about something shared with the member leads: the page of the received share
 * of that track or vaelo (the newest first, as the service lists them), else "Shared with me".
 */
export function receivedItemPath(
  received: readonly { slug: string; targetType?: string | null; targetId?: string | null }[] | null | undefined,
  item: { trackId?: string | null; vaeloId?: string | null },
): string {
  const share = (received ?? []).find((s) =>
    s.targetType === 'vaelo' ? Boolean(item.vaeloId) && s.targetId === item.vaeloId : Boolean(item.trackId) && s.targetId === item.trackId,
  )
  return share ? pathFor({ kind: 'sharedItem', slug: share.slug }) : PLAIN.shared
}

/** The track page opened on its Comments tab, cued at a moment of the track when one is given. */
export function trackCommentsPath(trackId: string, atSeconds?: number | null): string {
  const at = typeof atSeconds === 'number' && Number.isFinite(atSeconds) && atSeconds >= 0 ? `&at=${atSeconds}` : ''
  return `${pathFor({ kind: 'track', id: trackId })}?tab=comments${at}`
}

/** What a track route asks for beyond the page: a tab to open and a moment to cue. */
export function trackRouteFocus(path: string): { tab: string | null; at: number | null } {
  const query = new URLSearchParams(path.includes('?') ? path.slice(path.indexOf('?') + 1) : '')
  const at = query.get('at')
  const seconds = at === null || at.trim() === '' ? NaN : Number(at)
  return { tab: query.get('tab'), at: Number.isFinite(seconds) && seconds >= 0 ? seconds : null }
}

/** A link is active on its own route and on every route below it. */
export function isActiveRoute(current: string, route: string): boolean {
  return current === route || current.startsWith(`${route}/`)
}
