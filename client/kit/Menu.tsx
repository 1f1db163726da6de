import type { ReactNode } from 'react'
import { Check } from 'lucide-react'
import { cx } from './cx'

/** The floating panel of a menu; the opener positions it. */
export function MenuPanel({ children, className, label }: { children: ReactNode; className?: string; label?: string }) {
  return (
    <div
      role="menu"
      aria-label={label}
      className={cx('animate-pop z-40 rounded-xl border border-line bg-raised p-1.5 shadow-[var(--shadow-pop)]', className)}
    >
      {children}
    </div>
  )
}

export function MenuItem({
  icon,
  children,
  hint,
  checked,
  onSelect,
  className,
}: {
  icon?: ReactNode
  children: ReactNode
  hint?: ReactNode
  checked?: boolean
  onSelect: () => void
  className?: string
}) {
  return (
    <button
      type="button"
      role="menuitem"
      onClick={onSelect}
      className={cx(
        'flex w-full items-center gap-2.5 rounded-lg px-2.5 py-2 text-left text-[13px] text-ink hover:bg-hover',
        className,
      )}
    >
      {icon && <span className="flex shrink-0 items-center text-ink-2">{icon}</span>}
      <span className="min-w-0 flex-1">
        <span className="block truncate">{children}</span>
        {hint && <span className="block truncate text-[11.5px] text-ink-3">{hint}</span>}
      </span>
      {checked && <Check size={15} className="shrink-0 text-accent" aria-label="Current" />}
    </button>
  )
}

export function MenuSeparator() {
  return <div className="my-1.5 h-px bg-line" />
}
