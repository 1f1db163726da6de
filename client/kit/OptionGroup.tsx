import type { ReactNode } from 'react'
import { cx } from './cx'

export interface Option<V extends string> {
  value: V
  label: ReactNode
  hint?: ReactNode
}

/** One button per option; the chosen one is marked (and announced as pressed). */
export function OptionGroup<V extends string>({
  options,
  value,
  onChange,
  label,
  disabled,
  className,
}: {
  options: readonly Option<V>[]
  value: V | null | undefined
  onChange: (value: V) => void
  /** The group's name for assistive technology. */
  label: string
  disabled?: boolean
  className?: string
}) {
  return (
    <div role="group" aria-label={label} className={cx('flex flex-wrap gap-1.5', className)}>
      {options.map((o) => {
        const chosen = o.value === value
        return (
          <button
            key={o.value}
            type="button"
            aria-pressed={chosen}
            disabled={disabled}
            onClick={() => onChange(o.value)}
            className={cx(
              'rounded-lg border px-3 py-1.5 text-left text-[13px] transition-colors disabled:pointer-events-none',
              chosen ? 'border-accent bg-accent-soft text-ink' : 'border-line bg-surface text-ink-2 hover:bg-hover hover:text-ink',
            )}
          >
            <span className="block">{o.label}</span>
            {o.hint && <span className="block text-[11.5px] text-ink-3">{o.hint}</span>}
          </button>
        )
      })}
    </div>
  )
}
