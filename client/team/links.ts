// An artist's links as the edit dialog holds them: rows of label and address, sent as the
// service takes them (http(s) only, empty rows dropped, a missing label named after the site).
import type { ArtistLink } from '../service'

export interface LinkRow {
  label: string
  url: string
}

/** "open.example.com/artist/1" → "open.example.com"; what a link without a label reads. */
export function siteOf(url: string): string {
  try {
    return new URL(url).hostname.replace(/^www\./, '')
  } catch {
    return url
  }
}

/** The rows to send, or the first row's fault. */
export function linksToSend(rows: readonly LinkRow[]): { links: ArtistLink[] } | { error: string } {
  const links: ArtistLink[] = []
  for (const row of rows) {
    const label = row.label.trim()
    let url = row.url.trim()
    if (!url && !label) continue
    if (!url) return { error: `“${label}” needs an address.` }
    if (!/^[a-z][a-z0-9+.-]*:/i.test(url)) url = `https://${url}`
    if (!/^https?:\/\/[^\s/]+\.[^\s]+$/i.test(url)) return { error: `“${row.url.trim()}” isn’t a web address.` }
    links.push({ label: label || siteOf(url), url })
  }
  return { links }
}
