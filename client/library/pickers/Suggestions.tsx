import type { ReactNode } from 'react'
import { cx } from '../../kit/cx'

export interface SuggestionItem {
  key: string
  label: ReactNode
  hint?: ReactNode
  onChoose: () => void
}

/** The list under a field; chosen with the mouse before the field loses focus. */
export function Suggestions({ items, label, className }: { items: readonly SuggestionItem[]; label: string; className?: string }) {
  if (items.length === 0) return null
  return (
    <ul
      role="listbox"
      aria-label={label}
      className={cx('absolute top-full right-0 left-0 z-40 mt-1 max-h-64 overflow-y-auto rounded-xl border border-line bg-raised p-1 shadow-[var(--shadow-pop)]', className)}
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
    </ul>
  )
}

export const fieldClass =
  'h-9 w-full rounded-lg border border-line bg-surface px-3 text-[13px] text-ink outline-none placeholder:text-ink-3 focus:border-accent'
