// Which clicked links leave the window for the system browser.

const LOCAL = ['http://localhost', 'http://127.0.0.1']

export function isExternalAddress(href: string | null | undefined): boolean {
  if (!href) return false
  const lower = href.toLowerCase()
  if (!lower.startsWith('http://') && !lower.startsWith('https://')) return false
  return !LOCAL.some((prefix) => lower.startsWith(prefix))
}

/** The settings page address as shown on the connect screen (no scheme). */
export function withoutScheme(address: string): string {
  return address.replace(/^https?:\/\//i, '')
}
