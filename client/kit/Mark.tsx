import { cx } from './cx'

/** The product mark: a rounded tile with three rising bars. */
export function Mark({ size = 28, className }: { size?: number; className?: string }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 32 32"
      aria-hidden="true"
      className={cx('shrink-0', className)}
    >
      <defs>
        <linearGradient id="vaelo-mark" x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#b9adff" />
          <stop offset="1" stopColor="#6f5cf0" />
        </linearGradient>
      </defs>
      <rect width="32" height="32" rx="8" fill="url(#vaelo-mark)" />
      <rect x="8" y="14" width="3.4" height="10" rx="1.7" fill="#0d0b1a" opacity="0.85" />
      <rect x="14.3" y="9" width="3.4" height="15" rx="1.7" fill="#0d0b1a" opacity="0.85" />
      <rect x="20.6" y="12" width="3.4" height="12" rx="1.7" fill="#0d0b1a" opacity="0.85" />
    </svg>
  )
}
