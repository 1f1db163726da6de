import { cx } from './cx'

const NEUTRAL = ['#26262c', '#1c1c21', '#2f2f37', '#161519']

/** A cover: the image when there is one, else the four placeholder colours as 2×2 quarters. */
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
  // One element painting the four quarters (a list draws dozens of covers at once); a colour
  // that is not a plain colour value paints as the neutral one.
  const quarters = QUARTERS.map((at, i) => {
    const color = COLOR.test(c[i]) ? c[i] : NEUTRAL[i]
    return `linear-gradient(${color}, ${color}) ${at} / 50% 50% no-repeat`
  }).join(', ')
  return <span className={cx('block shrink-0 overflow-hidden', rounded, className)} style={{ ...style, background: quarters }} aria-hidden="true" />
}

// Top left, top right, bottom left, bottom right.
const QUARTERS = ['0 0', '100% 0', '0 100%', '100% 100%']
const COLOR = /^(#[0-9a-f]{3,8}|[a-z]+|(rgb|hsl|hwb|lab|lch|oklab|oklch)a?\([\d\s.,%/+-]*\))$/i

/** The single-swatch form: a 135° gradient from the first to the fourth colour. */
export function swatchGradient(colors?: readonly string[] | null): string {
  const c = colors && colors.length >= 4 ? colors : NEUTRAL
  return `linear-gradient(135deg, ${c[0]}, ${c[3]})`
}
