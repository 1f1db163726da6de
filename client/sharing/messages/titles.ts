// What a conversation is called and how it is found: titles with their fallbacks, the
// people line under a header, avatar letters, the list search, and the recipients of a
// new message.
import type { Conversation, Friend } from '../../service'
import { graphemes } from '../../kit/initials'

type Named = Pick<Conversation, 'isGroup' | 'name' | 'members' | 'otherName' | 'otherUsername'>

export const AVATAR_FALLBACK = '#2f4156'
export const FRIEND_AVATAR_FALLBACK = '#26262c'

const filled = (text: string | null | undefined): text is string => typeof text === 'string' && text.trim() !== ''

/** A group's name, else its members, else "Group"; a direct one's other member, else "Unknown". */
export function conversationTitle(c: Named): string {
  if (c.isGroup) {
    if (filled(c.name)) return c.name.trim()
    const names = (c.members ?? []).map((m) => (filled(m.name) ? m.name : filled(m.username) ? `@${m.username}` : 'Someone'))
    return names.length > 0 ? names.join(', ') : 'Group'
  }
  if (filled(c.otherName)) return c.otherName
  if (filled(c.otherUsername)) return `@${c.otherUsername}`
  return 'Unknown'
}

/** Under the header's title: "4 people" for a group (the member counts too), "@ana" for a direct one. */
export function peopleLine(c: Named): string {
  if (c.isGroup) {
    const n = (c.members?.length ?? 0) + 1
    return `${n} ${n === 1 ? 'person' : 'people'}`
  }
  return c.otherUsername ? `@${c.otherUsername}` : ''
}

/** The first two characters of a name without its "@", in capitals. */
export function avatarLetters(name: string | null | undefined): string {
  return graphemes((name ?? '').replace(/@/g, '').trim()).slice(0, 2).join('').toUpperCase()
}

/** The list keeps the service's order; the search looks in the title, the username and the preview. */
export function filterConversations<C extends Named & Pick<Conversation, 'lastMessagePreview'>>(list: readonly C[], search: string): readonly C[] {
  const needle = search.trim().toLowerCase()
  if (!needle) return list
  return list.filter((c) => `${conversationTitle(c)} ${c.otherUsername ?? ''} ${c.lastMessagePreview ?? ''}`.toLowerCase().includes(needle))
}

/** A typed recipient: trimmed, one leading "@" removed. */
export function cleanRecipient(text: string): string {
  const t = text.trim()
  return (t.startsWith('@') ? t.slice(1) : t).trim()
}

/** The chips plus the text still in the field, without duplicates; a fixed recipient alone. */
export function recipientsOf(chips: readonly string[], typed: string, fixed?: string | null): string[] {
  if (fixed) return [fixed]
  const out: string[] = []
  const seen = new Set<string>()
  for (const name of [...chips, cleanRecipient(typed)]) {
    const key = name.toLowerCase()
    if (!name || seen.has(key)) continue
    seen.add(key)
    out.push(name)
  }
  return out
}

export const MAX_SUGGESTIONS = 6

/** Friends with a username, not chosen yet, whose username or display name holds the typed text. */
export function friendSuggestions(friends: readonly Friend[], typed: string, chosen: readonly string[]): Friend[] {
  const needle = cleanRecipient(typed).toLowerCase()
  const taken = new Set(chosen.map((c) => c.toLowerCase()))
  const out: Friend[] = []
  for (const f of friends) {
    if (!f.username || taken.has(f.username.toLowerCase())) continue
    if (needle && !f.username.toLowerCase().includes(needle) && !(f.displayName ?? '').toLowerCase().includes(needle)) continue
    out.push(f)
    if (out.length === MAX_SUGGESTIONS) break
  }
  return out
}

/** A suggestion's avatar letters: two of the display name, else of the username. */
export function friendLetters(f: Pick<Friend, 'displayName' | 'username'>): string {
  const source = filled(f.displayName) ? f.displayName.trim() : f.username
  return graphemes(source).slice(0, 2).join('').toUpperCase()
}
