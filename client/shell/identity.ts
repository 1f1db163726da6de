// Avatar colours and the username rules of the profile set-up card.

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
