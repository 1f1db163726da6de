// The credits editor's rules: grouping by role category and the suggestions its fields offer.
// The artist and tag pickers share the suggestion rule.

import type { Credit, Track } from '../../service/records'
import { ROLE_CATALOGUE, roleCategory } from './roleCatalogue'

export interface CreditGroup {
  category: string
  /** Each credit with its place in the list, so a row can remove exactly that entry. */
  entries: { credit: Credit; index: number }[]
}

/** Catalogue categories first, in catalogue order, then others as first met; empty groups left out. */
export function groupCredits(credits: readonly Credit[]): CreditGroup[] {
  const groups = new Map<string, CreditGroup>()
  credits.forEach((credit, index) => {
    const category = roleCategory(credit.role)
    let group = groups.get(category)
    if (!group) groups.set(category, (group = { category, entries: [] }))
    group.entries.push({ credit, index })
  })
  const order = ROLE_CATALOGUE.map((c) => c.name)
  const known = order.flatMap((name) => (groups.has(name) ? [groups.get(name)!] : []))
  const rest = [...groups.values()].filter((g) => !order.includes(g.category))
  return [...known, ...rest]
}

/**
 * Candidates that contain the typed text (case-insensitive) and are not equal to it, in
 * candidate order, at most `max`; an empty field shows the first `max`.
 */
export function suggest(candidates: readonly string[], typed: string, max: number): string[] {
  const needle = typed.toLowerCase()
  if (!needle) return candidates.slice(0, max)
  const out: string[] = []
  for (const c of candidates) {
    const lower = c.toLowerCase()
    if (lower !== needle && lower.includes(needle)) {
      out.push(c)
      if (out.length === max) break
    }
  }
  return out
}

const collator = new Intl.Collator()

/** One spelling per case-insensitive name, the one met last winning; sorted by locale. */
export function distinctNames(names: Iterable<string | null | undefined>): string[] {
  const byLower = new Map<string, string>()
  for (const raw of names) {
    const name = (raw ?? '').trim()
    if (name) byLower.set(name.toLowerCase(), name)
  }
  return [...byLower.values()].sort((a, b) => collator.compare(a, b))
}

type NameSource = Pick<Track, 'artistName'> & Partial<Pick<Track, 'credits' | 'videoCredits'>>

/** The artist picker's candidates: the library's artist names. */
export function artistCandidates(tracks: readonly Pick<Track, 'artistName'>[]): string[] {
  return distinctNames(tracks.map((t) => t.artistName))
}

/**
 * The credits editor's name candidates: artist names and every credit and video-credit name.
 * A library repeats the same names thousands of times, so each distinct text is trimmed and
 * lower-cased once, in the order of its last appearance (which keeps "the last met wins").
 */
export function creditNameCandidates(tracks: readonly NameSource[]): string[] {
  const last = new Map<string, number>()
  let at = 0
  const note = (name: string | null | undefined) => {
    if (typeof name === 'string' && name) last.set(name, at++)
  }
  for (const t of tracks) {
    note(t.artistName)
    if (t.credits) for (const c of t.credits) note(c?.name)
    if (t.videoCredits) for (const c of t.videoCredits) note(c?.name)
  }
  const byLast = [...last].sort((a, b) => a[1] - b[1]).map(([name]) => name)
  return distinctNames(byLast)
}

/** The artist picker's list: up to six names, then "Use “…”" when the text names no one yet. */
export function artistOptions(candidates: readonly string[], typed: string): { names: string[]; useTyped: string | null } {
  const text = typed.trim()
  const names = suggest(candidates, text, 6)
  const exists = candidates.some((c) => c.toLowerCase() === text.toLowerCase())
  return { names, useTyped: text && !exists ? text : null }
}

export interface TagLike {
  id: string
  name: string
}

/** The tag picker's list: unassigned tags by name, up to six, then "Create “…”" when new. */
export function tagOptions<T extends TagLike>(tags: readonly T[], assigned: readonly string[], typed: string): { tags: T[]; create: string | null } {
  const text = typed.trim()
  const needle = text.toLowerCase()
  const free = tags.filter((t) => !assigned.includes(t.id))
  const matching = needle ? free.filter((t) => t.name.toLowerCase().includes(needle)) : free
  const exists = tags.some((t) => t.name.toLowerCase() === needle)
  return { tags: matching.slice(0, 6), create: text && !exists ? text : null }
}

/** The add row's credit, or null while either field is blank. */
export function newCredit(name: string, role: string): Credit | null {
  const n = name.trim()
  const r = role.trim()
  return n && r ? { name: n, role: r } : null
}
