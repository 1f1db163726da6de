// Saving files from the page. The page is http://localhost:1430 and the service
// another origin: a link with a `download` attribute to a cross-origin address is
// ignored and would navigate the program's only window away. So texts and fetched
// files are saved from object URLs, and the service's own attachment addresses
// (which answer as downloads) are followed without replacing the page.

const RELEASE_AFTER_MS = 1000

function clickLink(href: string, name?: string): void {
  const a = document.createElement('a')
  a.href = href
  if (name !== undefined) a.download = name
  a.rel = 'noopener'
  a.style.display = 'none'
  document.body.appendChild(a)
  a.click()
  a.remove()
}

/** Saves a blob under a file name; the object URL is released a second later. */
export function downloadBlob(name: string, blob: Blob): void {
  const url = URL.createObjectURL(blob)
  clickLink(url, name)
  setTimeout(() => URL.revokeObjectURL(url), RELEASE_AFTER_MS)
}

/** Offers a text as a download under `name`. */
export function downloadTextFile(name: string, text: string, type = 'text/plain;charset=utf-8'): void {
  downloadBlob(name, new Blob([text], { type }))
}

/** The service address asking for an attachment; an existing "download" parameter is kept. */
export function attachmentAddress(url: string): string {
  try {
    const u = new URL(url)
    if (!u.searchParams.has('download')) u.searchParams.append('download', '1')
    return u.toString()
  } catch {
    if (/[?&]download=/.test(url)) return url
    return `${url}${url.includes('?') ? '&' : '?'}download=1`
  }
}

/**
 * Saves a file of the service. With a name, the file is fetched and saved under it
 * (failing with "Download failed (<status>)" or the network's own message); without
 * one, the service's attachment answer names the file.
 */
export async function saveAddress(url: string, name?: string): Promise<void> {
  if (name === undefined) {
    clickLink(attachmentAddress(url))
    return
  }
  const res = await fetch(url)
  if (!res.ok) throw new Error(`Download failed (${res.status})`)
  downloadBlob(name, await res.blob())
}
