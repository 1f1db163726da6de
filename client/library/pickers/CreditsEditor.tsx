import { useRef, useState } from 'react'
import { Plus, X } from 'lucide-react'
import type { Credit } from '../../service'
import { groupCredits, newCredit, suggest } from '../credits/credits'
import { ALL_ROLES } from '../credits/roleCatalogue'
import { fieldClass, Suggestions } from './Suggestions'

function SuggestField({
  label,
  value,
  onChange,
  candidates,
  onEnter,
}: {
  label: string
  value: string
  onChange: (v: string) => void
  candidates: readonly string[]
  onEnter?: () => void
}) {
  const [open, setOpen] = useState(false)
  const field = useRef<HTMLInputElement>(null)
  const items = suggest(candidates, value, 8).map((c) => ({
    key: c,
    label: c,
    onChoose: () => {
      onChange(c)
      setOpen(false)
    },
  }))
  return (
    <div className="relative min-w-0 flex-1">
      <input
        ref={field}
        aria-label={label}
        placeholder={label}
        value={value}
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
            onEnter?.()
          } else if (e.key === 'Escape') {
            if (open) e.stopPropagation()
            setOpen(false)
          }
        }}
        className={fieldClass}
      />
      {open && <Suggestions items={items} label={`${label} suggestions`} anchor={field} />}
    </div>
  )
}

/** Credits grouped by role category, with an add row; every change hands over the whole list. */
export function CreditsEditor({
  credits,
  onChange,
  names,
  disabled,
}: {
  credits: readonly Credit[]
  onChange: (credits: Credit[]) => void
  names: readonly string[]
  disabled?: boolean
}) {
  const [name, setName] = useState('')
  const [role, setRole] = useState('')
  const candidate = newCredit(name, role)
  const add = () => {
    if (!candidate) return
    onChange([...credits, candidate])
    setName('')
    setRole('')
  }
  const groups = groupCredits(credits)
  return (
    <div className={disabled ? 'pointer-events-none opacity-60' : undefined}>
      {groups.length === 0 ? (
        <p className="mb-3 text-[12.5px] text-ink-3">No credits yet</p>
      ) : (
        <div className="mb-3 space-y-3">
          {groups.map((g) => (
            <section key={g.category}>
              <h4 className="mb-1 text-[11px] font-semibold tracking-wide text-ink-3 uppercase">{g.category}</h4>
              <ul className="space-y-1">
                {g.entries.map(({ credit, index }) => (
                  <li key={index} className="flex items-center gap-2 rounded-lg bg-surface px-2.5 py-1.5 text-[13px]">
                    <span className="min-w-0 flex-1 truncate text-ink">{credit.name}</span>
                    <span className="truncate text-ink-3">{credit.role}</span>
                    <button
                      type="button"
                      aria-label={`Remove ${credit.name}`}
                      onClick={() => onChange(credits.filter((_, i) => i !== index))}
                      className="flex h-6 w-6 items-center justify-center rounded-md text-ink-3 hover:bg-hover hover:text-ink"
                    >
                      <X size={13} />
                    </button>
                  </li>
                ))}
              </ul>
            </section>
          ))}
        </div>
      )}
      <div className="flex items-center gap-2">
        <SuggestField label="Name" value={name} onChange={setName} candidates={names} />
        <SuggestField label="Role" value={role} onChange={setRole} candidates={ALL_ROLES} onEnter={add} />
        <button
          type="button"
          aria-label="Add credit"
          disabled={!candidate}
          onClick={add}
          className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg border border-line text-ink-2 hover:bg-hover disabled:opacity-40"
        >
          <Plus size={15} />
        </button>
      </div>
    </div>
  )
}
