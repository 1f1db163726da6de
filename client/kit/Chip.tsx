import type { ReactNode } from 'react'
import { X } from 'lucide-react'
import { cx } from './cx'

/** A small rounded label (a tag, a filter, a recipient), removable when `onRemove` is given. */
export function Chip({
  children,
  color,
  onRemove,
  removeLabel,
  active,
  onClick,
  className,
}: {
  children: ReactNode
  /** A dot in this colour before the text. */
  color?: string | null
  onRemove?: () => void
  /** The remove button's name, "Remove" by default. */
  removeLabel?: string
  /** Marks a chosen chip in a row of choices. */
  active?: boolean
  onClick?: () => void
  className?: string
}) {
  const look = cx(
    'inline-flex h-7 max-w-full items-center gap-1.5 rounded-full border px-2.5 text-[12px]',
    active ? 'border-accent bg-accent-soft text-ink' : 'border-line bg-surface text-ink-2',
    className,
  )
  const content = (
    <>
      {color && <span className="h-2 w-2 shrink-0 rounded-full" style={{ backgroundColor: color }} aria-hidden="true" />}
      <span className="truncate">{children}</span>
    </>
  )
  return (
    <span className={look}>
      {onClick ? (
        <button type="button" onClick={onClick} aria-pressed={active} className="inline-flex min-w-0 items-center gap-1.5">
          {content}
        </button>
      ) : (
        content
      )}
      {onRemove && (
        <button
          type="button"
          onClick={onRemove}
          aria-label={removeLabel ?? 'Remove'}
          className="-mr-1 flex h-5 w-5 shrink-0 items-center justify-center rounded-full text-ink-3 hover:bg-hover hover:text-ink"
        >
          <X size={12} aria-hidden="true" />
        </button>
      )}
    </span>
  )
}
