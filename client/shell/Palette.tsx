import { useEffect, useMemo, useRef, useState } from 'react'
import { useQuery } from '@tanstack/react-query'
import { CornerDownLeft, Folder, Music2, Search } from 'lucide-react'
import { Artwork } from '../kit/Artwork'
import { queries } from '../service'
import { useShell } from '../kit/ShellContext'
import { cx } from '../kit/cx'
import { paletteKey, paletteResults } from './palette'

const FOCUS_DELAY_MS = 20

/** The search palette over tracks and vaelos; each opening starts empty. */
export function Palette({ onClose }: { onClose: () => void }) {
  const { navigate } = useShell()
  const [query, setQuery] = useState('')
  const [selected, setSelected] = useState(0)
  const input = useRef<HTMLInputElement>(null)
  const list = useRef<HTMLUListElement>(null)
  const { data: tracks } = useQuery(queries.tracks())
  const { data: vaelos } = useQuery(queries.vaelos())
  const results = useMemo(() => paletteResults(query, tracks, vaelos), [query, tracks, vaelos])

  useEffect(() => {
    const t = setTimeout(() => input.current?.focus(), FOCUS_DELAY_MS)
    return () => clearTimeout(t)
  }, [])

  useEffect(() => {
    list.current?.querySelector('[aria-selected="true"]')?.scrollIntoView({ block: 'nearest' })
  }, [selected])

  const open = (index: number) => {
    const r = results[index]
    if (!r) return
    onClose()
    navigate(r.route)
  }

  const onKeyDown = (e: React.KeyboardEvent<HTMLInputElement>) => {
    const action = paletteKey(e.key, selected, results.length)
    if (!action) return
    e.preventDefault()
    if (action.type === 'select') setSelected(action.index)
    else if (action.type === 'open') open(action.index)
    else onClose()
  }

  const trimmed = query.trim()
  return (
    <div className="fixed inset-0 z-50 flex items-start justify-center px-4 pt-[12vh]">
      <div className="animate-fade absolute inset-0 bg-scrim backdrop-blur-[2px]" onClick={onClose} data-testid="palette-backdrop" />
      <div
        role="dialog"
        aria-modal="true"
        aria-label="Search"
        className="animate-pop relative w-full max-w-[560px] overflow-hidden rounded-2xl border border-line bg-raised shadow-[var(--shadow-pop)]"
      >
        <div className="flex items-center gap-3 border-b border-line px-4">
          <Search size={17} className="shrink-0 text-ink-3" aria-hidden="true" />
          <input
            ref={input}
            value={query}
            onChange={(e) => {
              setQuery(e.target.value)
              setSelected(0)
            }}
            onKeyDown={onKeyDown}
            // Focused at once so no keystroke is lost, and again 20 ms later once the
            // opening key press has fully settled.
            autoFocus
            placeholder="Search tracks, artists, vaelos…"
            spellCheck={false}
            autoComplete="off"
            aria-label="Search"
            aria-controls="palette-results"
            className="h-13 w-full bg-transparent text-[15px] text-ink outline-none placeholder:text-ink-3 focus-visible:outline-none"
          />
          <kbd className="rounded border border-line px-1.5 py-px text-[10.5px] text-ink-3">esc</kbd>
        </div>
        {trimmed !== '' &&
          (results.length === 0 ? (
            <p className="px-4 py-8 text-center text-[13px] text-ink-3">No matches</p>
          ) : (
            <ul ref={list} id="palette-results" role="listbox" className="max-h-[min(420px,60vh)] overflow-y-auto p-1.5">
              {results.map((r, i) => {
                const first = i === 0 || results[i - 1].type !== r.type
                return (
                  <li key={`${r.type}:${r.id}`} role="presentation">
                    {first && (
                      <div className="px-2.5 pt-2 pb-1 text-[10.5px] font-semibold tracking-[0.12em] text-ink-3 uppercase">
                        {r.type === 'track' ? 'Tracks' : 'Vaelos'}
                      </div>
                    )}
                    <div
                      role="option"
                      aria-selected={i === selected}
                      onMouseEnter={() => setSelected(i)}
                      onMouseDown={(e) => e.preventDefault()}
                      onClick={() => open(i)}
                      className={cx('flex items-center gap-3 rounded-lg px-2.5 py-2', i === selected ? 'bg-accent-soft' : '')}
                    >
                      <Artwork colors={r.cover} url={r.coverUrl} size={34} rounded={r.type === 'track' ? 'rounded-md' : 'rounded-lg'} />
                      <span className="min-w-0 flex-1">
                        <span className="block truncate text-[13.5px] text-ink">{r.title}</span>
                        <span className="block truncate text-[12px] text-ink-3">{r.subtitle}</span>
                      </span>
                      {i === selected && (
                        <span className="flex items-center gap-1 text-[11px] text-ink-3">
                          {r.type === 'track' ? <Music2 size={12} aria-hidden="true" /> : <Folder size={12} aria-hidden="true" />}
                          <CornerDownLeft size={12} aria-hidden="true" />
                        </span>
                      )}
                    </div>
                  </li>
                )
              })}
            </ul>
          ))}
      </div>
    </div>
  )
}
