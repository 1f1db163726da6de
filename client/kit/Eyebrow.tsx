import type { ReactNode } from 'react'
import { cx } from './cx'

export function Eyebrow({ children, className }: { children: ReactNode; className?: string }) {
  return <div className={cx('text-[10.5px] font-semibold uppercase tracking-[0.12em] text-ink-3', className)}>{children}</div>
}
