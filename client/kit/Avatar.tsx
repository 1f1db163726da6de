import { cx } from './cx'

/** A square in the member's colour with initials, or their picture. */
export function Avatar({
  color,
  initials,
  imageUrl,
  size = 32,
  className,
}: {
  color: string
  initials: string
  imageUrl?: string | null
  size?: number
  className?: string
}) {
  const style = { width: size, height: size, background: color, fontSize: Math.max(10, Math.round(size * 0.36)) }
  return (
    <span
      className={cx(
        'inline-flex shrink-0 items-center justify-center overflow-hidden rounded-[22%] font-semibold tracking-wide text-white/90',
        className,
      )}
      style={style}
      aria-hidden="true"
    >
      {imageUrl ? <img src={imageUrl} alt="" className="h-full w-full object-cover" draggable={false} /> : initials}
    </span>
  )
}
