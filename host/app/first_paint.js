// Reports the page's first contentful paint through the command channel (the benchmark's
// `--report-first-paint`); the host prints its clock at that moment and quits.
(() => {
  let sent = false
  const report = () => {
    if (sent || !window.vaeloHost) return
    sent = true
    window.vaeloHost.invoke('host.first_paint', { sinceNavigation: performance.now() }).catch(() => {})
  }
  try {
    if (PerformanceObserver.supportedEntryTypes.includes('paint')) {
      new PerformanceObserver((list) => {
        if (list.getEntries().some((e) => e.name === 'first-contentful-paint')) report()
      }).observe({ type: 'paint', buffered: true })
      return
    }
  } catch {}
  addEventListener('load', () => requestAnimationFrame(() => requestAnimationFrame(report)))
})()
