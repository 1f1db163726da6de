import { useId, type ReactNode } from 'react'

// The small building blocks of the settings cards.

export function Card({ title, children, id }: { title: string; children: ReactNode; id?: string }) {
  const heading = useId()
  return (
    <section aria-labelledby={heading} id={id} className="rounded-xl border border-line bg-surface p-5">
      <h2 id={heading} className="mb-4 text-[15px] font-semibold">
        {title}
      </h2>
      <div className="space-y-5">{children}</div>
    </section>
  )
}

export function TextField({
  label,
  value,
  onChange,
  placeholder,
  maxLength,
}: {
  label: string
  value: string
  onChange: (value: string) => void
  placeholder?: string
  maxLength?: number
}) {
  const id = useId()
  return (
    <div>
      <label htmlFor={id} className="mb-1.5 block text-[12.5px] font-medium text-ink-2">
        {label}
      </label>
      <input
        id={id}
        value={value}
        placeholder={placeholder}
        maxLength={maxLength}
        onChange={(e) => onChange(e.target.value)}
        className="h-9 w-full rounded-lg border border-line bg-canvas px-3 text-[13.5px] text-ink outline-none placeholder:text-ink-3 focus:border-accent"
      />
    </div>
  )
}

/** A labelled row (a title over its control and an optional hint). */
export function Row({ label, hint, children }: { label: string; hint?: ReactNode; children: ReactNode }) {
  return (
    <div>
      <div className="mb-1.5 text-[12.5px] font-medium text-ink-2">{label}</div>
      {children}
      {hint && <p className="mt-1.5 text-[12px] text-ink-3">{hint}</p>}
    </div>
  )
}
