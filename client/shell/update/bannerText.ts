// The update banner's text from the release's notes.

export interface BannerText {
  text: string
  /** A feature announcement (sparkles) rather than a plain "Update ready" (circular arrows). */
  feature: boolean
}

const PREFIX = 'feature:'

export function bannerText(notes: string | null | undefined): BannerText {
  const trimmed = (notes ?? '').trim()
  if (trimmed.slice(0, PREFIX.length).toLowerCase() === PREFIX) {
    const rest = trimmed.slice(PREFIX.length).trim()
    // A prefix with nothing after it announces nothing.
    if (rest) return { text: rest, feature: true }
  }
  return { text: 'Update ready', feature: false }
}
