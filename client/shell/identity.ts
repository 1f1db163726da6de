// Initials, names and username rules shared by the account button, the profile
// set-up card and avatars.

export const AVATAR_COLORS = ['#2f4156', '#46553f', '#5c3f34', '#4a3a54', '#5e5848', '#3d464b'] as const
export const FALLBACK_AVATAR_COLOR = '#3d464b'

const USERNAME = /^[a-z0-9_]{3,20}$/

export function normaliseUsername(text: string): string {
  return text.trim().toLowerCase()
}

/** Whether a normalised username has the allowed shape (3–20 of a–z, 0–9, "_"). */
export function usernameShapeOk(name: string): boolean {
  return USERNAME.test(name)
}

/** The set-up card's preview: two letters of the display name, else of the username, else "··". */
export function previewInitials(displayName: string, username: string): string {
  const d = displayName.trim()
  if (d) return d.slice(0, 2).toUpperCase()
  const u = username.trim()
  if (u) return u.slice(0, 2).toUpperCase()
  return '··'
}

/** The account button: first letters of up to two words, else the product word's first two. */
export function accountInitials(name: string | null | undefined, productName: string): string {
  const letters = (name ?? '')
    .trim()
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((w) => [...w][0] ?? '')
    .join('')
    .toUpperCase()
  return letters || productName.slice(0, 2).toUpperCase()
}
