import { cx } from './cx'

/** A small count bubble; nothing at zero. Large counts read "99+". */
export function Badge({ count, className }: { count: number | null | undefined; className?: string }) {
  if (!count || count <= 0) return null
  return (
    <span
      className={cx(
        'inline-flex h-[18px] min-w-[18px] items-center justify-center rounded-full bg-accent px-1.5 text-[10.5px] font-semibold tabular-nums text-accent-ink',
        className,
      )}
    >
      {count > 99 ? '99+' : count}
    </span>
  )
}
