import { cx } from './cx'

const NEUTRAL = ['#26262c', '#1c1c21', '#2f2f37', '#161519']

/** A cover: the image when there is one, else the four placeholder colours as a 2×2 grid. */
export function Artwork({
  colors,
  url,
  size = 40,
  rounded = 'rounded-md',
  className,
}: {
  colors?: readonly string[] | null
  url?: string | null
  size?: number | string
  rounded?: string
  className?: string
}) {
  const c = colors && colors.length >= 4 ? colors : NEUTRAL
  const style = { width: size, height: size }
  if (url) {
    return (
      <span className={cx('block shrink-0 overflow-hidden bg-raised', rounded, className)} style={style}>
        <img src={url} alt="" className="h-full w-full object-cover" loading="lazy" draggable={false} />
      </span>
    )
  }
  return (
    <span className={cx('grid shrink-0 grid-cols-2 grid-rows-2 overflow-hidden', rounded, className)} style={style} aria-hidden="true">
      {c.slice(0, 4).map((color, i) => (
        <span key={i} style={{ background: color }} />
      ))}
    </span>
  )
}

/** The single-swatch form: a 135° gradient from the first to the fourth colour. */
export function swatchGradient(colors?: readonly string[] | null): string {
  const c = colors && colors.length >= 4 ? colors : NEUTRAL
  return `linear-gradient(135deg, ${c[0]}, ${c[3]})`
}
