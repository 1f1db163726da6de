// The connect screen's key check, outside the component so the outcomes stay plain.

export type KeyCheck =
  | { ok: true; key: string }
  | { ok: false; message: string; requested: boolean }

export const MSG_REJECTED = 'That key didn’t work. Generate a fresh one in vaelo → Settings → Desktop.'
export const MSG_UNREACHABLE = 'Couldn’t reach vaelo. Check your internet connection and try again.'
export const MSG_INVALID_SAVED = 'Your saved key is no longer valid — reconnect with a fresh one.'

export function notAKeyMessage(prefix: string): string {
  return `That doesn’t look like a vaelo key. It should start with “${prefix}”.`
}

/**
 * Trims the text, refuses anything without the key prefix before any request, then asks
 * the service who the key belongs to with nothing but the Authorization header.
 */
export async function checkConnectionKey(
  text: string,
  prefix: string,
  origin: string,
  fetchFn: typeof fetch = fetch,
): Promise<KeyCheck> {
  const key = text.trim()
  if (!key.startsWith(prefix)) return { ok: false, message: notAKeyMessage(prefix), requested: false }
  let response: Response
  try {
    response = await fetchFn(`${origin.replace(/\/$/, '')}/api/me`, {
      method: 'GET',
      headers: { Authorization: `Bearer ${key}` },
      credentials: 'omit',
    })
  } catch {
    return { ok: false, message: MSG_UNREACHABLE, requested: true }
  }
  let body: unknown = null
  try {
    body = await response.json()
  } catch {
    body = null
  }
  const user = body !== null && typeof body === 'object' ? (body as { user?: unknown }).user : null
  if (response.ok && user) return { ok: true, key }
  return { ok: false, message: MSG_REJECTED, requested: true }
}
