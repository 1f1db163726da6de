import { countOf } from '../../kit/format'
import { useEffect, useState } from 'react'
import { Search, SlidersHorizontal } from 'lucide-react'
import { TRACK_STATUSES, type Tag } from '../../service'
import { Badge } from '../../kit/Badge'
import { Chip } from '../../kit/Chip'
import { cx } from '../../kit/cx'
import type { WorkflowPreset } from '../../kit/presets'
import { chooseKey, musicalName } from '../filter/camelot'
import { activeFilterCount, bpmBound, isFilterActive, parseBpmField, toggleIn, type LibraryFilter } from '../filter/filter'
import { CLEARANCE_CHOICES, CLEARANCE_LABELS, TAG_CATEGORIES } from '../credits/labels'

const pillClass = (on: boolean) =>
  cx('h-7 rounded-full border px-2.5 text-[12px]', on ? 'border-accent bg-accent-soft text-ink' : 'border-line text-ink-2 hover:bg-hover')

function KeyPicker({ filter, onChange, harmonic, setHarmonic }: { filter: LibraryFilter; onChange: (f: LibraryFilter) => void; harmonic: boolean; setHarmonic: (h: boolean) => void }) {
  const [open, setOpen] = useState(false)
  const codes = filter.camelot ?? []
  return (
    <div className="relative">
      <div className="flex items-center gap-3">
        <button type="button" aria-expanded={open} onClick={() => setOpen((o) => !o)} className="h-8 rounded-lg border border-line px-3 text-[12.5px] text-ink hover:bg-hover">
          {codes.length ? codes.join(' / ') : 'Any key'}
        </button>
        <label className="flex items-center gap-1.5 text-[12.5px] text-ink-2">
          <input type="checkbox" checked={harmonic} onChange={(e) => setHarmonic(e.target.checked)} />
          harmonic
        </label>
      </div>
      {open && (
        <div role="grid" aria-label="Camelot keys" className="absolute z-30 mt-1 grid grid-cols-2 gap-1 rounded-xl border border-line bg-raised p-2 shadow-[var(--shadow-pop)]">
          {Array.from({ length: 12 }, (_, i) =>
            [`${i + 1}A`, `${i + 1}B`].map((code) => (
              <button
                key={code}
                type="button"
                title={musicalName(code)}
                aria-pressed={codes.includes(code)}
                onClick={() => {
                  onChange({ ...filter, camelot: chooseKey(filter.camelot, code, harmonic) })
                  setOpen(false)
                }}
                className={cx('flex h-7 w-[92px] items-center justify-between rounded-md px-2 text-[12px]', codes.includes(code) ? 'bg-accent text-accent-ink' : 'text-ink-2 hover:bg-hover')}
              >
                <span className="font-semibold">{code}</span>
                <span>{musicalName(code).replace(' ', '')}</span>
              </button>
            )),
          )}
        </div>
      )}
    </div>
  )
}

function BpmField({ value, placeholder, onChange }: { value: number | null | undefined; placeholder: string; onChange: (v: number | null) => void }) {
  const [text, setText] = useState(bpmBound(value) === null ? '' : String(value))
  // "Clear" and the chip's remove change the bound from outside: the field follows.
  useEffect(() => {
    if (parseBpmField(text) !== bpmBound(value)) setText(bpmBound(value) === null ? '' : String(value))
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [value])
  return (
    <input
      aria-label={`BPM ${placeholder}`}
      inputMode="decimal"
      placeholder={placeholder}
      value={text}
      onChange={(e) => {
        setText(e.target.value)
        onChange(parseBpmField(e.target.value))
      }}
      className="h-8 w-20 rounded-lg border border-line bg-surface px-2 text-[12.5px] text-ink outline-none focus:border-accent"
    />
  )
}

function FilterPanel({ filter, onChange, tags, preset }: { filter: LibraryFilter; onChange: (f: LibraryFilter) => void; tags: readonly Tag[]; preset: WorkflowPreset }) {
  // On each time the panel opens.
  const [harmonic, setHarmonic] = useState(true)
  const mode = filter.tagMode === 'or' ? 'or' : 'and'
  const label = 'mb-2 text-[11px] font-semibold tracking-wide text-ink-3 uppercase'
  return (
    <div className="mt-3 space-y-4 rounded-xl border border-line bg-surface p-4" data-testid="filter-panel">
      <section>
        <div className="mb-2 flex items-center gap-3">
          <h3 className={cx(label, 'mb-0')}>Tags</h3>
          <div role="group" aria-label="Tag match" className="flex rounded-lg border border-line p-0.5 text-[12px]">
            {(['and', 'or'] as const).map((m) => (
              <button key={m} type="button" aria-pressed={mode === m} onClick={() => onChange({ ...filter, tagMode: m })} className={cx('rounded-md px-2 py-0.5', mode === m ? 'bg-hover text-ink' : 'text-ink-3')}>
                {m === 'and' ? 'Match all' : 'Match any'}
              </button>
            ))}
          </div>
        </div>
        {TAG_CATEGORIES.map(([category, name]) => {
          const group = tags.filter((t) => t.category === category)
          if (group.length === 0) return null
          return (
            <div key={category} className="mb-2">
              <p className="mb-1 text-[11.5px] text-ink-3">{name}</p>
              <div className="flex flex-wrap gap-1.5">
                {group.map((t) => (
                  <Chip key={t.id} color={t.color} active={filter.tagIds?.includes(t.id)} onClick={() => onChange({ ...filter, tagIds: toggleIn(filter.tagIds, t.id) })}>
                    {t.name}
                  </Chip>
                ))}
              </div>
            </div>
          )
        })}
      </section>
      <section>
        <h3 className={label}>Status</h3>
        <div className="flex flex-wrap gap-1.5">
          {TRACK_STATUSES.map((s) => (
            <button key={s} type="button" aria-pressed={Boolean(filter.statuses?.includes(s))} onClick={() => onChange({ ...filter, statuses: toggleIn(filter.statuses, s) })} className={pillClass(Boolean(filter.statuses?.includes(s)))}>
              {s}
            </button>
          ))}
          <button type="button" aria-pressed={filter.explicit === true} onClick={() => onChange({ ...filter, explicit: filter.explicit === true ? undefined : true })} className={pillClass(filter.explicit === true)}>
            Explicit
          </button>
        </div>
      </section>
      {preset.clearanceMeta && (
        <section>
          <h3 className={label}>Clearance</h3>
          <div className="flex flex-wrap gap-1.5">
            {CLEARANCE_CHOICES.map((c) => (
              <button key={c} type="button" aria-pressed={Boolean(filter.clearances?.includes(c))} onClick={() => onChange({ ...filter, clearances: toggleIn(filter.clearances, c) })} className={pillClass(Boolean(filter.clearances?.includes(c)))}>
                {CLEARANCE_LABELS[c]}
              </button>
            ))}
          </div>
        </section>
      )}
      <section>
        <h3 className={label}>BPM range</h3>
        <div className="flex items-center gap-2 text-ink-3">
          <BpmField value={filter.bpmMin} placeholder="min" onChange={(v) => onChange({ ...filter, bpmMin: v })} />
          –
          <BpmField value={filter.bpmMax} placeholder="max" onChange={(v) => onChange({ ...filter, bpmMax: v })} />
        </div>
      </section>
      <section>
        <h3 className={label}>Harmonic key (Camelot)</h3>
        <KeyPicker filter={filter} onChange={onChange} harmonic={harmonic} setHarmonic={setHarmonic} />
      </section>
    </div>
  )
}

function FilterChips({ filter, onChange, tagsById, onSaveSmart }: { filter: LibraryFilter; onChange: (f: LibraryFilter) => void; tagsById: ReadonlyMap<string, Tag>; onSaveSmart?: () => void }) {
  const query = (filter.query ?? '').trim()
  const min = bpmBound(filter.bpmMin)
  const max = bpmBound(filter.bpmMax)
  return (
    <div className="mt-3 flex flex-wrap items-center gap-1.5" data-testid="filter-chips">
      {query && <Chip onRemove={() => onChange({ ...filter, query: '' })}>“{query}”</Chip>}
      {filter.tagIds?.map((id) => (
        <Chip key={id} color={tagsById.get(id)?.color} onRemove={() => onChange({ ...filter, tagIds: toggleIn(filter.tagIds, id) })}>
          {tagsById.get(id)?.name ?? 'tag'}
        </Chip>
      ))}
      {filter.statuses?.map((s) => (
        <Chip key={s} onRemove={() => onChange({ ...filter, statuses: toggleIn(filter.statuses, s) })}>
          {s}
        </Chip>
      ))}
      {filter.clearances?.map((c) => (
        <Chip key={c} onRemove={() => onChange({ ...filter, clearances: toggleIn(filter.clearances, c) })}>
          {CLEARANCE_LABELS[c] ?? c}
        </Chip>
      ))}
      {filter.explicit === true && <Chip onRemove={() => onChange({ ...filter, explicit: undefined })}>explicit</Chip>}
      {(min !== null || max !== null) && (
        <Chip onRemove={() => onChange({ ...filter, bpmMin: null, bpmMax: null })}>{`${min ?? 0}–${max ?? '∞'} BPM`}</Chip>
      )}
      {filter.camelot && filter.camelot.length > 0 && <Chip onRemove={() => onChange({ ...filter, camelot: [] })}>{`key ${filter.camelot.join('/')}`}</Chip>}
      <button type="button" onClick={() => onChange({})} className="h-7 rounded-full px-2.5 text-[12px] text-ink-2 hover:bg-hover">
        Clear
      </button>
      {onSaveSmart && (
        <button type="button" onClick={onSaveSmart} className="h-7 rounded-full border border-accent px-2.5 text-[12px] text-ink hover:bg-accent-soft">
          Save as smart vaelo
        </button>
      )}
    </div>
  )
}

// Elements made once: a keystroke re-renders the bar, not its icons.
const SEARCH_ICON = <Search size={15} className="pointer-events-none absolute top-1/2 left-3 -translate-y-1/2 text-ink-3" />
const FILTERS_ICON = <SlidersHorizontal size={14} />

/** Search, the filter panel and its chips, and the number of tracks shown. */
export function FilterBar({
  filter,
  onChange,
  tags,
  tagsById,
  preset,
  shown,
  onSaveSmart,
}: {
  filter: LibraryFilter
  onChange: (f: LibraryFilter) => void
  tags: readonly Tag[]
  tagsById: ReadonlyMap<string, Tag>
  preset: WorkflowPreset
  shown: number
  onSaveSmart?: () => void
}) {
  const [open, setOpen] = useState(false)
  const count = activeFilterCount(filter)
  return (
    <div className="mb-4">
      <div className="flex items-center gap-2">
        <label className="relative flex-1">
          {SEARCH_ICON}
          <input
            type="search"
            aria-label="Search"
            placeholder="Search tracks by title or artist…"
            value={filter.query ?? ''}
            onChange={(e) => onChange({ ...filter, query: e.target.value })}
            className="h-9 w-full rounded-lg border border-line bg-surface pr-3 pl-9 text-[13px] text-ink outline-none placeholder:text-ink-3 focus:border-accent"
          />
        </label>
        <button type="button" aria-expanded={open} onClick={() => setOpen((o) => !o)} className="flex h-9 items-center gap-2 rounded-lg border border-line px-3 text-[13px] text-ink hover:bg-hover">
          {FILTERS_ICON} Filters <Badge count={count} />
        </button>
        <span className="ml-2 shrink-0 text-[12.5px] tabular-nums text-ink-3" data-testid="shown-count">
          {countOf(shown, 'track')}
        </span>
      </div>
      {open && <FilterPanel filter={filter} onChange={onChange} tags={tags} preset={preset} />}
      {isFilterActive(filter) && <FilterChips filter={filter} onChange={onChange} tagsById={tagsById} onSaveSmart={onSaveSmart} />}
    </div>
  )
}
