import { useId, type ReactNode } from 'react'
import { cx } from './cx'

/** An on/off switch with its label (and an optional hint under it). */
export function Switch({
  checked,
  onChange,
  label,
  hint,
  disabled,
  className,
}: {
  checked: boolean
  onChange: (checked: boolean) => void
  label: ReactNode
  hint?: ReactNode
  disabled?: boolean
  className?: string
}) {
  const id = useId()
  return (
    <div className={cx('flex items-start justify-between gap-4', className)}>
      <div className="min-w-0">
        <label htmlFor={id} className="block text-[13.5px] text-ink">
          {label}
        </label>
        {hint && <p className="mt-0.5 text-[12px] text-ink-3">{hint}</p>}
      </div>
      <button
        id={id}
        type="button"
        role="switch"
        aria-checked={checked}
        disabled={disabled}
        onClick={() => onChange(!checked)}
        className={cx(
          'relative h-[22px] w-[38px] shrink-0 rounded-full transition-colors disabled:opacity-45',
          checked ? 'bg-accent' : 'bg-hover border border-line-strong',
        )}
      >
        <span
          className={cx(
            'absolute top-1/2 left-[3px] h-4 w-4 -translate-y-1/2 rounded-full bg-white shadow transition-transform',
            checked ? 'translate-x-4' : '',
          )}
        />
      </button>
    </div>
  )
}
