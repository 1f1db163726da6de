import { countOf } from '../kit/format'
import { pathFor } from '../kit/routes'

// The search palette's matching and keyboard selection, kept free of the UI.

export interface PaletteTrack {
  id: string
  title?: string | null
  artistName?: string | null
  artwork?: readonly string[] | null
  artworkUrl?: string | null
}

export interface PaletteVaelo {
  id: string
  name?: string | null
  trackIds?: readonly string[] | null
  kind?: string | null
  cover?: readonly string[] | null
  artworkUrl?: string | null
}

export interface PaletteResult {
  type: 'track' | 'vaelo'
  id: string
  title: string
  subtitle: string
  route: string
  cover: readonly string[] | null
  coverUrl: string | null
}

export const MAX_TRACKS = 8
export const MAX_VAELOS = 5

export function normaliseQuery(text: string): string {
  return text.trim().toLowerCase()
}

const has = (value: string | null | undefined, q: string) => (value ?? '').toLowerCase().includes(q)

/** Tracks whose title or artist contain the query (at most 8), then vaelos by name (at most 5). */
export function paletteResults(
  text: string,
  tracks: readonly PaletteTrack[] | null | undefined,
  vaelos: readonly PaletteVaelo[] | null | undefined,
): PaletteResult[] {
  const q = normaliseQuery(text)
  if (q === '') return []
  const out: PaletteResult[] = []
  let count = 0
  for (const t of tracks ?? []) {
    if (count >= MAX_TRACKS) break
    if (!has(t.title, q) && !has(t.artistName, q)) continue
    out.push({
      type: 'track',
      id: t.id,
      title: t.title ?? '',
      subtitle: t.artistName ?? '',
      route: pathFor({ kind: 'track', id: t.id }),
      cover: t.artwork ?? null,
      coverUrl: t.artworkUrl ?? null,
    })
    count++
  }
  count = 0
  for (const v of vaelos ?? []) {
    if (count >= MAX_VAELOS) break
    if (!has(v.name, q)) continue
    const n = v.trackIds?.length ?? 0
    out.push({
      type: 'vaelo',
      id: v.id,
      title: v.name ?? '',
      subtitle: countOf(n, 'track'),
      route: pathFor({ kind: 'vaelo', id: v.id }),
      cover: v.cover ?? null,
      coverUrl: v.artworkUrl ?? null,
    })
    count++
  }
  return out
}

export type PaletteAction = { type: 'select'; index: number } | { type: 'open'; index: number } | { type: 'close' } | null

/** What a key in the palette's field does, given the selection and the number of results. */
export function paletteKey(key: string, selected: number, resultCount: number): PaletteAction {
  switch (key) {
    case 'ArrowDown':
      return resultCount === 0 ? null : { type: 'select', index: Math.min(selected + 1, resultCount - 1) }
    case 'ArrowUp':
      return resultCount === 0 ? null : { type: 'select', index: Math.max(selected - 1, 0) }
    case 'Enter':
      return selected >= 0 && selected < resultCount ? { type: 'open', index: selected } : null
    case 'Escape':
      return { type: 'close' }
    default:
      return null
  }
}

/** Command-K or Control-K, compared without case. */
export function isPaletteShortcut(e: { key: string; metaKey: boolean; ctrlKey: boolean }): boolean {
  return (e.metaKey || e.ctrlKey) && e.key.toLowerCase() === 'k'
}

/** The shortcut as the platform writes it: "⌘K" on a Mac, "Ctrl K" elsewhere. */
export function paletteShortcutLabel(platform: string = typeof navigator === 'undefined' ? '' : navigator.platform || navigator.userAgent): string {
  return /mac|iphone|ipad/i.test(platform) ? '⌘K' : 'Ctrl K'
}
