// The member's theme: written to a cookie (so the start page can paint the right
// colours before any script runs) and applied to the document.

export type ThemeChoice = 'dark' | 'light' | 'system'
export type AppliedTheme = 'dark' | 'light'

export function themeChoice(settings: { theme?: unknown } | null | undefined): ThemeChoice {
  const t = settings?.theme
  return t === 'light' || t === 'system' ? t : 'dark'
}

export function themeCookie(theme: ThemeChoice): string {
  return `vaelo-theme=${theme}; path=/; max-age=31536000; samesite=lax`
}

export function appliedTheme(choice: ThemeChoice, systemPrefersLight: boolean): AppliedTheme {
  if (choice === 'system') return systemPrefersLight ? 'light' : 'dark'
  return choice
}

const LIGHT_QUERY = '(prefers-color-scheme: light)'

function paint(root: HTMLElement, theme: AppliedTheme) {
  if (theme === 'light') root.dataset.theme = 'light'
  else delete root.dataset.theme
  root.style.colorScheme = theme
}

/**
 * Writes the cookie and applies the choice; "system" keeps following the
 * operating system until the returned stop function runs.
 */
export function applyTheme(choice: ThemeChoice, doc: Document = document): () => void {
  try {
    doc.cookie = themeCookie(choice)
  } catch {
    // cookies may be unavailable; the theme still applies for this session
  }
  const root = doc.documentElement
  const media = typeof window.matchMedia === 'function' ? window.matchMedia(LIGHT_QUERY) : null
  paint(root, appliedTheme(choice, media?.matches ?? false))
  if (choice !== 'system' || !media) return () => {}
  const follow = (e: MediaQueryListEvent) => paint(root, appliedTheme('system', e.matches))
  media.addEventListener('change', follow)
  return () => media.removeEventListener('change', follow)
}

/** The member's reduce-motion setting cuts animations document-wide. */
export function applyReducedMotion(on: boolean, doc: Document = document): void {
  if (on) doc.documentElement.dataset.reduceMotion = 'true'
  else delete doc.documentElement.dataset.reduceMotion
}
