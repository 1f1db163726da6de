// Links that ask for a new window (target "_blank", or Control/Shift held) open in the
// system's handler instead, for http, https, mailto and tel; the page's own handling and
// every other scheme are left alone.
(() => {
  const schemes = new Set(['http:', 'https:', 'mailto:', 'tel:'])
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return
    const link = event
      .composedPath()
      .find((node) => node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement)
    if (!link || !link.href) return
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return
    let url
    try {
      url = new URL(link.href)
    } catch {
      return
    }
    if (!schemes.has(url.protocol)) return
    event.preventDefault()
    const host = window.vaeloHost
    if (host) host.invoke('host.open_url', { url: url.href }).catch(() => {})
  })
})()
