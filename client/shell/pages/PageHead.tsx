import type { ReactNode } from 'react'
import { Eyebrow } from '../../kit/Eyebrow'

export function PageHead({ eyebrow, title, children }: { eyebrow?: string; title: ReactNode; children?: ReactNode }) {
  return (
    <div className="mb-6 flex flex-wrap items-end justify-between gap-4">
      <div className="min-w-0">
        {eyebrow && <Eyebrow className="mb-1.5">{eyebrow}</Eyebrow>}
        <h1 className="truncate text-[26px] font-semibold tracking-tight">{title}</h1>
      </div>
      {children}
    </div>
  )
}

export function EmptyState({ title, text, children }: { title: string; text?: string; children?: ReactNode }) {
  return (
    <div className="rounded-2xl border border-dashed border-line-strong px-6 py-14 text-center">
      <p className="text-[15px] font-medium text-ink">{title}</p>
      {text && <p className="mx-auto mt-1.5 max-w-sm text-[13px] text-ink-3">{text}</p>}
      {children && <div className="mt-5 flex justify-center">{children}</div>}
    </div>
  )
}
