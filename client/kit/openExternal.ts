// Opens an address outside the window: through the host's system-browser service
// when it answers, else as a new web-view window without opener or referrer.

type Opener = (url: string) => Promise<unknown>
let hostOpener: Opener | null = null

/** Installed at start-up from the host's opener bridge (absent in a plain browser). */
export function setHostOpener(opener: Opener | null): void {
  hostOpener = opener
}

// "noopener" in window.open's features makes it return null even on success, so the
// opener is cut by hand and the referrer is dropped by the page's policy instead.
function dropReferrer() {
  if (document.querySelector('meta[name="referrer"]')) return
  const meta = document.createElement('meta')
  meta.name = 'referrer'
  meta.content = 'no-referrer'
  document.head.appendChild(meta)
}

export function openInNewWindow(url: string): boolean {
  try {
    dropReferrer()
    const w = window.open(url, '_blank')
    if (!w) return false
    try {
      w.opener = null
    } catch {
      // a window that refuses the assignment already has no usable opener
    }
    return true
  } catch {
    return false
  }
}

/** Resolves to how the address was opened. */
export async function openExternal(url: string): Promise<'host' | 'window' | 'failed'> {
  if (hostOpener) {
    try {
      await hostOpener(url)
      return 'host'
    } catch {
      // fall through to a web-view window
    }
  }
  return openInNewWindow(url) ? 'window' : 'failed'
}

export async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text)
    return true
  } catch {
    return false
  }
}
