import { useId, type ReactNode } from 'react'

// The labelled fields of the team's dialogs.

const INPUT = 'w-full rounded-lg border border-line bg-surface px-3 text-[14px] text-ink outline-none focus:border-accent'

interface FieldProps {
  label: string
  value: string
  onChange: (value: string) => void
  maxLength?: number
  placeholder?: string
  hint?: ReactNode
  autoFocus?: boolean
}

export function Field({ label, value, onChange, maxLength, placeholder, hint, autoFocus }: FieldProps) {
  const id = useId()
  return (
    <div>
      <label htmlFor={id} className="mb-1.5 block text-[12.5px] font-medium text-ink-2">
        {label}
      </label>
      <input id={id} value={value} onChange={(e) => onChange(e.target.value)} maxLength={maxLength} placeholder={placeholder} autoFocus={autoFocus} className={`h-10 ${INPUT}`} />
      {hint && <div className="mt-1.5 text-[12px]">{hint}</div>}
    </div>
  )
}

export function TextArea({ label, value, onChange, maxLength, placeholder }: FieldProps) {
  const id = useId()
  return (
    <div>
      <label htmlFor={id} className="mb-1.5 block text-[12.5px] font-medium text-ink-2">
        {label}
      </label>
      <textarea id={id} rows={3} value={value} onChange={(e) => onChange(e.target.value)} maxLength={maxLength} placeholder={placeholder} className={`py-2 ${INPUT}`} />
    </div>
  )
}
