import { cx } from './cx'

export function Spinner({ size = 18, className }: { size?: number; className?: string }) {
  return (
    <span
      role="progressbar"
      aria-label="Loading"
      className={cx('inline-block rounded-full border-2 border-line-strong border-t-accent', className)}
      style={{ width: size, height: size, animation: 'vaelo-spin 0.8s linear infinite' }}
    />
  )
}
