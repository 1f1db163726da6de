import type { ReactNode } from 'react'
import { Eyebrow } from '../../kit/Eyebrow'

export function PageTitle({ eyebrow, title, children }: { eyebrow: string; title: ReactNode; children?: ReactNode }) {
  return (
    <div className="mb-6 flex flex-wrap items-end justify-between gap-4">
      <div className="min-w-0">
        <Eyebrow className="mb-1.5">{eyebrow}</Eyebrow>
        <h1 className="truncate text-[26px] font-semibold tracking-tight">{title}</h1>
      </div>
      {children}
    </div>
  )
}
