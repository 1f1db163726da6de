import { useEffect, useState, type RefObject } from 'react'

// The rows of a long list of equal-height rows that are in view, plus a few either side.
// Works from the scroll offset alone, so a list of 50,000 costs the same as one of 50:
// a measuring virtualiser walks every row whenever the list changes.

export interface RowWindow {
  start: number
  end: number
}

/** Rows [start, end) to draw for a viewport; pure, for tests. */
export function rowWindow(scrollTop: number, viewport: number, rowHeight: number, count: number, overscan: number): RowWindow {
  if (count <= 0 || rowHeight <= 0) return { start: 0, end: 0 }
  const first = Math.floor(Math.max(0, scrollTop) / rowHeight)
  const visible = Math.ceil(Math.max(0, viewport) / rowHeight) + 1
  const start = Math.max(0, Math.min(count - 1, first) - overscan)
  const end = Math.min(count, first + visible + overscan)
  return { start, end }
}

export function useFixedWindow(scroller: RefObject<HTMLElement | null>, count: number, rowHeight: number, overscan = 6): RowWindow {
  const [view, setView] = useState({ top: 0, height: 0 })
  useEffect(() => {
    const el = scroller.current
    if (!el) return
    const read = () => setView((v) => (v.top === el.scrollTop && v.height === el.clientHeight ? v : { top: el.scrollTop, height: el.clientHeight }))
    read()
    el.addEventListener('scroll', read, { passive: true })
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(read)
    observer?.observe(el)
    return () => {
      el.removeEventListener('scroll', read)
      observer?.disconnect()
    }
  }, [scroller])
  // Before the first measurement, draw one screenful so the panel is never blank.
  return rowWindow(view.top, view.height || 800, rowHeight, count, overscan)
}
