import { useRef, useState } from 'react'
import { artistOptions } from '../credits/credits'
import { fieldClass, Suggestions } from './Suggestions'

/**
 * A text field with the library's artist names. Choosing an entry sets the value and commits
 * it; Enter commits the trimmed text; Escape abandons.
 */
export function ArtistPicker({
  value,
  onChange,
  candidates,
  onCommit,
  onCancel,
  autoFocus,
  label = 'Artist',
  className,
}: {
  value: string
  onChange: (value: string) => void
  candidates: readonly string[]
  onCommit?: (value: string) => void
  onCancel?: () => void
  autoFocus?: boolean
  label?: string
  className?: string
}) {
  const [open, setOpen] = useState(false)
  const field = useRef<HTMLInputElement>(null)
  const { names, useTyped } = artistOptions(candidates, value)
  const choose = (name: string) => {
    onChange(name)
    setOpen(false)
    onCommit?.(name)
  }
  const items = [
    ...names.map((name) => ({ key: `n:${name}`, label: name, onChoose: () => choose(name) })),
    ...(useTyped ? [{ key: 'new', label: `Use “${useTyped}”`, hint: 'new', onChoose: () => choose(useTyped) }] : []),
  ]
  return (
    <div className={`relative ${className ?? ''}`}>
      <input
        ref={field}
        aria-label={label}
        value={value}
        placeholder="Artist…"
        autoFocus={autoFocus}
        onChange={(e) => {
          onChange(e.target.value)
          setOpen(true)
        }}
        onFocus={() => setOpen(true)}
        onBlur={() => setOpen(false)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault()
            setOpen(false)
            onCommit?.(value.trim())
          } else if (e.key === 'Escape') {
            if (open) e.stopPropagation()
            setOpen(false)
            onCancel?.()
          }
        }}
        className={fieldClass}
      />
      {open && <Suggestions items={items} label="Artists" anchor={field} />}
    </div>
  )
}
