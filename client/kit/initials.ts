// Initials for avatars. Letters are taken by grapheme cluster, so an emoji, a flag
// or a letter with combining marks is never cut in half.

const segmenter = new Intl.Segmenter(undefined, { granularity: 'grapheme' })

/** The user-perceived characters of a text. */
export function graphemes(text: string): string[] {
  return Array.from(segmenter.segment(text), (s) => s.segment)
}

function firstGraphemes(text: string, count: number): string {
  return graphemes(text).slice(0, count).join('')
}

/** The profile set-up preview: two characters of the display name, else of the username, else "··". */
export function previewInitials(displayName: string, username: string): string {
  const d = displayName.trim()
  if (d) return firstGraphemes(d, 2).toUpperCase()
  const u = username.trim()
  if (u) return firstGraphemes(u, 2).toUpperCase()
  return '··'
}

/** First characters of up to two words, else the product word's first two. */
export function accountInitials(name: string | null | undefined, productName: string): string {
  const letters = (name ?? '')
    .trim()
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((w) => firstGraphemes(w, 1))
    .join('')
    .toUpperCase()
  return letters || firstGraphemes(productName, 2).toUpperCase()
}
