import { useLayoutEffect, useState, type ReactNode, type RefObject } from 'react'
import { createPortal } from 'react-dom'

export interface SuggestionItem {
  key: string
  label: ReactNode
  hint?: ReactNode
  onChoose: () => void
}

/**
 * The list under a field, floating over the page so a dialog's scrolling body never clips it;
 * above the field when there is no room below. Chosen with the mouse before the field blurs.
 */
export function Suggestions({ items, label, anchor }: { items: readonly SuggestionItem[]; label: string; anchor: RefObject<HTMLElement | null> }) {
  const [place, setPlace] = useState<{ left: number; width: number; top?: number; bottom?: number } | null>(null)
  useLayoutEffect(() => {
    const el = anchor.current
    if (!el) return
    const r = el.getBoundingClientRect()
    const below = window.innerHeight - r.bottom
    setPlace(below < 200 && r.top > below ? { left: r.left, width: r.width, bottom: window.innerHeight - r.top + 4 } : { left: r.left, width: r.width, top: r.bottom + 4 })
  }, [anchor, items.length])
  if (items.length === 0 || !place) return null
  return createPortal(
    <ul
      role="listbox"
      aria-label={label}
      style={place}
      className="fixed z-[60] max-h-64 overflow-y-auto rounded-xl border border-line bg-raised p-1 shadow-[var(--shadow-pop)]"
    >
      {items.map((item) => (
        <li key={item.key} role="option" aria-selected={false}>
          <button
            type="button"
            // Keeps the field focused so its blur does not close the list before the click.
            onMouseDown={(e) => e.preventDefault()}
            onClick={item.onChoose}
            className="flex w-full items-center justify-between gap-3 rounded-lg px-2.5 py-1.5 text-left text-[13px] text-ink hover:bg-hover"
          >
            <span className="min-w-0 truncate">{item.label}</span>
            {item.hint && <span className="shrink-0 text-[11px] text-ink-3">{item.hint}</span>}
          </button>
        </li>
      ))}
    </ul>,
    document.body,
  )
}

export const fieldClass =
  'h-9 w-full rounded-lg border border-line bg-surface px-3 text-[13px] text-ink outline-none placeholder:text-ink-3 focus:border-accent'
