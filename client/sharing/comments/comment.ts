import type { Comment } from '../../service'

// The comments panel's small rules: the anchor, how an author reads, and how a voice
// note is named for the service.

/**
 * The moment a note is anchored to: the player's position while this track is the current
 * item and anchoring is on, else none (the whole song).
 */
export function anchorValue(input: { trackId: string; currentId: string | null | undefined; on: boolean; position: number }): number | null {
  if (!input.on || input.currentId !== input.trackId) return null
  return Number.isFinite(input.position) && input.position >= 0 ? input.position : 0
}

/** The avatar's two characters: of the name, else the username, else "·". */
export function commentInitials(c: Pick<Comment, 'authorName' | 'authorUsername'>): string {
  const source = (c.authorName ?? '').trim() || (c.authorUsername ?? '').trim()
  if (!source) return '·'
  return Array.from(source).slice(0, 2).join('').toUpperCase()
}

export function authorLabel(c: Pick<Comment, 'authorName' | 'authorUsername'>): string {
  const name = (c.authorName ?? '').trim()
  if (name) return name
  return c.authorUsername ? `@${c.authorUsername}` : ''
}

export const isOwnComment = (c: Pick<Comment, 'authorUsername'>, username: string | null | undefined) =>
  !!username && c.authorUsername === username

// The service takes webm, ogg, m4a, mp3 and wav; a recorder reports its type with codecs.
const EXTENSIONS: [RegExp, string][] = [
  [/^audio\/webm$|^video\/webm$/, 'webm'],
  [/^audio\/ogg$|^application\/ogg$/, 'ogg'],
  [/^audio\/(mp4|x-m4a|m4a|aac)$|^video\/mp4$/, 'm4a'],
  [/^audio\/(mpeg|mp3)$/, 'mp3'],
  [/^audio\/(wav|x-wav|wave|vnd\.wave)$/, 'wav'],
]

/**
 * The recording's real type and the part's file name ("voice.<extension>"). A recorder that
 * names no type is taken for webm, the usual default.
 */
export function voicePart(recorderType: string | null | undefined): { type: string; fileName: string } {
  const type = (recorderType ?? '').trim() || 'audio/webm'
  const base = type.split(';')[0].trim().toLowerCase()
  const ext = EXTENSIONS.find(([pattern]) => pattern.test(base))?.[1] ?? 'webm'
  return { type, fileName: `voice.${ext}` }
}

/** "0:07" while recording. */
export function elapsedText(ms: number): string {
  const s = Math.max(0, Math.floor(ms / 1000))
  const m = Math.floor(s / 60)
  return `${m}:${String(s % 60).padStart(2, '0')}`
}
