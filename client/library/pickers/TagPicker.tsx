import { useRef, useState } from 'react'
import { X } from 'lucide-react'
import { useApiMutation } from '../../service'
import { tagOptions } from '../credits/credits'
import { useTags } from '../useLibrary'
import { notifyError } from '../notices'
import { fieldClass, Suggestions } from './Suggestions'

/** The assigned tags with remove buttons, and a field that assigns or creates tags. */
export function TagPicker({ tagIds, onChange, disabled }: { tagIds: readonly string[]; onChange: (ids: string[]) => void; disabled?: boolean }) {
  const { tags, byId } = useTags()
  const createTag = useApiMutation('createTag')
  const [text, setText] = useState('')
  const [open, setOpen] = useState(false)
  const field = useRef<HTMLInputElement>(null)
  const { tags: matches, create } = tagOptions(tags, tagIds, text)

  const assign = (id: string) => {
    onChange([...tagIds.filter((t) => t !== id), id])
    setText('')
    setOpen(false)
  }
  const items = [
    ...matches.map((t) => ({
      key: t.id,
      label: (
        <span className="inline-flex items-center gap-2">
          <span className="h-2 w-2 rounded-full" style={{ backgroundColor: t.color ?? 'var(--color-ink-3)' }} />
          {t.name}
        </span>
      ),
      hint: t.category,
      onChoose: () => assign(t.id),
    })),
    ...(create
      ? [
          {
            key: 'create',
            label: `Create “${create}”`,
            hint: 'custom',
            onChoose: () =>
              createTag.mutate([{ name: create, category: 'custom' }], {
                onSuccess: (tag) => assign(tag.id),
                onError: (e) => notifyError(e, 'Could not create the tag.'),
              }),
          },
        ]
      : []),
  ]

  return (
    <div>
      {tagIds.length === 0 ? (
        <p className="mb-2 text-[12.5px] text-ink-3">No tags yet</p>
      ) : (
        <ul className="mb-2 flex flex-wrap gap-1.5">
          {tagIds.map((id) => {
            const tag = byId.get(id)
            const name = tag?.name ?? 'tag'
            return (
              <li key={id} className="inline-flex h-7 items-center gap-1.5 rounded-full border border-line bg-surface pr-1 pl-2.5 text-[12px] text-ink-2">
                <span className="h-2 w-2 rounded-full" style={{ backgroundColor: tag?.color ?? 'var(--color-ink-3)' }} />
                {name}
                <button
                  type="button"
                  aria-label={`Remove ${name}`}
                  disabled={disabled}
                  onClick={() => onChange(tagIds.filter((t) => t !== id))}
                  className="flex h-5 w-5 items-center justify-center rounded-full text-ink-3 hover:bg-hover hover:text-ink"
                >
                  <X size={12} />
                </button>
              </li>
            )
          })}
        </ul>
      )}
      <div className="relative">
        <input
          ref={field}
          aria-label="Add a tag"
          placeholder="Add a tag…"
          value={text}
          disabled={disabled}
          onChange={(e) => {
            setText(e.target.value)
            setOpen(true)
          }}
          onFocus={() => setOpen(true)}
          onBlur={() => setOpen(false)}
          onKeyDown={(e) => {
            if (e.key === 'Escape') {
              if (open) e.stopPropagation()
              setOpen(false)
            } else if (e.key === 'Enter') {
              e.preventDefault()
              items[0]?.onChoose()
            }
          }}
          className={fieldClass}
        />
        {open && <Suggestions items={items} label="Tags" anchor={field} />}
      </div>
    </div>
  )
}
