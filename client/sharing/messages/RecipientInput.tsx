import { useMemo, useState } from 'react'
import { useQuery } from '@tanstack/react-query'
import { queries } from '../../service'
import { cleanRecipient, FRIEND_AVATAR_FALLBACK, friendLetters, friendSuggestions } from './titles'

/** The field for names: Enter or "," makes a chip; friends are suggested while it has focus. */
export function RecipientInput({ value, onChange, chosen, onAdd }: { value: string; onChange: (text: string) => void; chosen: readonly string[]; onAdd: (username: string) => void }) {
  const [focused, setFocused] = useState(false)
  const friends = useQuery({ ...queries.friends(), enabled: focused }).data?.friends
  const suggestions = useMemo(() => (focused && friends ? friendSuggestions(friends, value, chosen) : []), [focused, friends, value, chosen])
  const add = (name: string) => {
    const clean = cleanRecipient(name)
    if (!clean) return
    if (!chosen.some((c) => c.toLowerCase() === clean.toLowerCase())) onAdd(clean)
    onChange('')
  }
  return (
    <div className="relative min-w-[180px] flex-1">
      <input
        aria-label="Recipient"
        placeholder="@username — add more for a group"
        value={value}
        onChange={(e) => onChange(e.target.value)}
        onFocus={() => setFocused(true)}
        // Late enough for a press on a suggestion to land first.
        onBlur={() => setTimeout(() => setFocused(false), 150)}
        onKeyDown={(e) => {
          if (e.nativeEvent.isComposing || e.keyCode === 229) return
          if ((e.key === 'Enter' || e.key === ',') && value.trim()) {
            e.preventDefault()
            add(value)
          } else if (e.key === ',') e.preventDefault()
        }}
        className="h-8 w-full bg-transparent text-[13.5px] text-ink outline-none placeholder:text-ink-3"
      />
      {suggestions.length > 0 && (
        <ul className="absolute top-9 left-0 z-20 w-full min-w-[240px] rounded-xl border border-line bg-raised p-1 shadow-[var(--shadow-pop)]" aria-label="Suggestions">
          {suggestions.map((f) => (
            <li key={f.id}>
              <button
                type="button"
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => add(f.username)}
                className="flex w-full items-center gap-2.5 rounded-lg px-2 py-1.5 text-left hover:bg-hover"
              >
                <span className="flex h-7 w-7 shrink-0 items-center justify-center rounded-full text-[11px] font-semibold text-white/90" style={{ background: f.avatarColor || FRIEND_AVATAR_FALLBACK }} aria-hidden="true">
                  {friendLetters(f)}
                </span>
                <span className="min-w-0 flex-1">
                  <span className="block truncate text-[13px] text-ink">{f.displayName || `@${f.username}`}</span>
                  <span className="block truncate text-[11.5px] text-ink-3">@{f.username}</span>
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  )
}
