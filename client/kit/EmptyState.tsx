import type { ReactNode } from 'react'

/** A dashed box saying why a list or page has nothing to show, with an optional action. */
export function EmptyState({ title, text, children }: { title: string; text?: string; children?: ReactNode }) {
  return (
    <div className="rounded-2xl border border-dashed border-line-strong px-6 py-14 text-center">
      <p className="text-[15px] font-medium text-ink">{title}</p>
      {text && <p className="mx-auto mt-1.5 max-w-sm text-[13px] text-ink-3">{text}</p>}
      {children && <div className="mt-5 flex justify-center">{children}</div>}
    </div>
  )
}
