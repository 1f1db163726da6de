// The audio store's two lists as pure functions: the recency index (every stored track,
// least recently used first) and the pinned list (tracks the member downloaded). The store
// keeps both in memory and writes them through; these functions decide.

export const AUDIO_INDEX_KEY = 'vaelo-audio-index'
export const AUDIO_PINNED_KEY = 'vaelo-audio-pinned'
/** Where each stored copy was fetched from (path only), to notice a swapped file. */
export const AUDIO_SOURCES_KEY = 'vaelo-audio-sources'
/** Unpinned copies kept; pinned ones do not count. */
export const PLAY_CACHE_LIMIT = 80

/** A stored list of ids; anything missing, malformed or not a list reads as empty. */
export function parseIdList(text: string | null | undefined): string[] {
  if (!text) return []
  try {
    const value: unknown = JSON.parse(text)
    if (!Array.isArray(value)) return []
    const seen = new Set<string>()
    for (const id of value) if (typeof id === 'string' && id) seen.add(id)
    return [...seen]
  } catch {
    return []
  }
}

/** A stored map of track id to source path; malformed members are dropped. */
export function parseSourceMap(text: string | null | undefined): Map<string, string> {
  const map = new Map<string, string>()
  if (!text) return map
  try {
    const value: unknown = JSON.parse(text)
    if (value === null || typeof value !== 'object' || Array.isArray(value)) return map
    for (const [id, path] of Object.entries(value)) if (typeof path === 'string') map.set(id, path)
  } catch {
    // unreadable: nothing is known about where the copies came from
  }
  return map
}

/** The index with `id` moved (or added) to the most recent end. */
export function touch(index: readonly string[], id: string): string[] {
  const next = index.filter((x) => x !== id)
  next.push(id)
  return next
}

/**
 * Which unpinned copies to evict so that at most `limit` stay, least recent first, and the
 * index that remains.
 */
export function trimPlan(
  index: readonly string[],
  pinned: ReadonlySet<string>,
  limit = PLAY_CACHE_LIMIT,
): { evict: string[]; index: string[] } {
  const unpinned = index.filter((id) => !pinned.has(id))
  const excess = unpinned.length - limit
  if (excess <= 0) return { evict: [], index: [...index] }
  const evict = unpinned.slice(0, excess)
  const gone = new Set(evict)
  return { evict, index: index.filter((id) => !gone.has(id)) }
}

/**
 * The part of an audio address that names the file. Signatures and expiry in the query
 * change on every answer; the path changes only when the file does.
 */
export function sourcePath(url: string | null | undefined): string | null {
  if (!url) return null
  // Plain text work: this runs for every pinned track of a large library at once.
  let end = url.length
  const query = url.indexOf('?')
  if (query !== -1) end = query
  const hash = url.indexOf('#')
  if (hash !== -1 && hash < end) end = hash
  let start = 0
  const scheme = url.indexOf('://')
  if (scheme !== -1 && scheme < end) {
    start = url.indexOf('/', scheme + 3)
    if (start === -1 || start > end) return '/'
  }
  return url.slice(start, end) || '/'
}
