import { cx } from './cx'

/** A small count bubble; nothing at zero. Counts above `max` read "<max>+" ("9+"). */
export function Badge({ count, max = 99, className }: { count: number | null | undefined; max?: number; className?: string }) {
  if (!count || count <= 0) return null
  return (
    <span
      className={cx(
        'inline-flex h-[18px] min-w-[18px] items-center justify-center rounded-full bg-accent px-1.5 text-[10.5px] font-semibold tabular-nums text-accent-ink',
        className,
      )}
    >
      {count > max ? `${max}+` : count}
    </span>
  )
}
