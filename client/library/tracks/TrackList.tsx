import { createContext, memo, useCallback, useContext, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react'
import { ArrowDown, ArrowUp, Check, Pause, Play } from 'lucide-react'
import type { KeyNotation, Tag, Track } from '../../service'
import { CLEARANCE_LABELS } from '../credits/labels'
import { WaitingMark } from '../../kit/WaitingMark'
import { Artwork } from '../../kit/Artwork'
import { useShell } from '../../kit/ShellContext'
import { cx } from '../../kit/cx'
import { formatDuration } from '../../kit/format'
import { pathFor } from '../../kit/routes'
import type { WorkflowPreset } from '../../kit/presets'
import { keyLabel } from '../filter/camelot'
import { clickSelect, EMPTY_SELECTION, selectAll, type Selection } from '../filter/selection'
import type { TrackSort, TrackSortField } from '../filter/sort'
import { carriesTracks, readTrackDrag, setTrackDrag } from '../vaelos/dragData'
import { RowMenu, type RowContext } from './RowMenu'
import { TrackWaveform, currentOf, pointTrack, usePlayer } from '../../playback'
import { playList } from './play'
import { deleteMany } from './actions'

export const ROW_HEIGHT = 56

export interface SelectionControl {
  selection: Selection
  setSelection: (s: Selection) => void
}

export interface TrackListProps {
  tracks: readonly Track[]
  tagsById: ReadonlyMap<string, Tag>
  preset: WorkflowPreset
  notation: KeyNotation
  sort: TrackSort | null
  /** Absent: the header does not sort (recents). */
  onSort?: (field: TrackSortField) => void
  /** Absent: rows have no selection boxes. */
  selection?: SelectionControl
  context?: RowContext
  /** Present when rows may be reordered by dragging: drop before a shown position. */
  onReorder?: (position: number, dragged: string[]) => void
  /** Kept out of sight by the page: the rows stay as they are and the view is not read. */
  hidden?: boolean
}

function columns(preset: WorkflowPreset, selectable: boolean): string {
  return [selectable ? '28px' : '', '36px', '40px', 'minmax(0,2.2fr)', 'minmax(0,1.4fr)', '96px', preset.musicalMeta ? '112px' : '', '56px', '36px']
    .filter(Boolean)
    .join(' ')
}

function HeaderCell({ label, field, sort, onSort, right }: { label: string; field?: TrackSortField; sort: TrackSort | null; onSort?: (f: TrackSortField) => void; right?: boolean }) {
  const active = field && sort?.field === field
  const content = (
    <>
      {label}
      {active && (sort!.dir === 'asc' ? <ArrowUp size={12} aria-label="ascending" /> : <ArrowDown size={12} aria-label="descending" />)}
    </>
  )
  const cls = cx('flex items-center gap-1 text-[11px] font-semibold tracking-wide text-ink-3 uppercase', right && 'justify-end', active && 'text-ink')
  if (!field || !onSort) return <span className={cls}>{content}</span>
  return (
    <button type="button" className={cx(cls, 'hover:text-ink')} onClick={() => onSort(field)}>
      {content}
    </button>
  )
}

// Memoised: a keystroke changes the list under the header, not the header.
const TrackHeader = memo(function TrackHeader({ preset, sort, onSort, selectable }: { preset: WorkflowPreset; sort: TrackSort | null; onSort?: (f: TrackSortField) => void; selectable: boolean }) {
  return (
    <div className="grid h-9 items-center gap-3 border-b border-line px-3" style={{ gridTemplateColumns: columns(preset, selectable) }} role="row">
      {selectable && <span />}
      <HeaderCell label="#" field="addedAt" sort={sort} onSort={onSort} right />
      <span />
      <HeaderCell label="Title" field="title" sort={sort} onSort={onSort} />
      <HeaderCell label="Tags" sort={sort} />
      {preset.clearanceMeta ? <HeaderCell label="Clearance" sort={sort} /> : <HeaderCell label="Status" field="status" sort={sort} onSort={onSort} />}
      {preset.musicalMeta && <HeaderCell label="Key · BPM" field="bpm" sort={sort} onSort={onSort} right />}
      <HeaderCell label="Time" field="duration" sort={sort} onSort={onSort} right />
      <span />
    </div>
  )
})

// The list a row belongs to, for the one row whose waveform shows (hovered or playing): rows
// take no list of their own, so a keystroke re-renders only the rows whose track or position
// changed.
const ShownTracks = createContext<readonly Track[]>([])

function RowWaveform({ track, index }: { track: Track; index: number }) {
  const list = useContext(ShownTracks)
  return <TrackWaveform track={track} bars={56} list={list} index={index} />
}

interface RowProps {
  track: Track
  index: number
  /** Plays the shown list from `index`. */
  play: (index: number) => void
  tagsById: ReadonlyMap<string, Tag>
  preset: WorkflowPreset
  notation: KeyNotation
  selectable: boolean
  selected: boolean
  anySelected: boolean
  onSelect: (id: string, shift: boolean) => void
  dragIds: (id: string) => string[]
  context: RowContext
  dropLine: boolean
}

export const TrackRow = memo(function TrackRow(p: RowProps) {
  const { Link } = useShell()
  const { track, preset } = p
  const [hover, setHover] = useState(false)
  const current = usePlayer((s) => currentOf(s)?.id === track.id)
  const playing = usePlayer((s) => currentOf(s)?.id === track.id && s.isPlaying)
  const tags = track.tagIds ?? []
  return (
    // Placed in its slot by position and laid out on its own: a row's new texts do not lay
    // out the page again.
    <div
      role="row"
      data-testid="track-row"
      data-track-id={track.id}
      aria-selected={p.selectable ? p.selected : undefined}
      draggable
      onDragStart={(e) => setTrackDrag(e.dataTransfer, p.dragIds(track.id))}
      onDoubleClick={() => p.play(p.index)}
      onMouseEnter={() => (setHover(true), pointTrack(track))}
      onMouseLeave={() => (setHover(false), pointTrack(null))}
      className={cx(
        'group grid items-center gap-3 px-3 text-[13px]',
        p.selected ? 'bg-accent-soft' : 'hover:bg-hover',
        p.dropLine && 'shadow-[inset_0_2px_0_var(--color-accent)]',
      )}
      style={{ gridTemplateColumns: columns(preset, p.selectable), position: 'absolute', top: p.index * ROW_HEIGHT, left: 0, right: 0, height: ROW_HEIGHT, contain: 'size layout style' }}
    >
      {p.selectable && (
        <button
          type="button"
          aria-label={p.selected ? 'Deselect' : 'Select'}
          onClick={(e) => p.onSelect(track.id, e.shiftKey)}
          className={cx(
            'flex h-[18px] w-[18px] items-center justify-center rounded border',
            p.selected ? 'border-accent bg-accent text-accent-ink' : 'border-line-strong',
            p.selected || p.anySelected ? 'visible' : 'invisible group-hover:visible',
          )}
        >
          {p.selected && <Check size={12} />}
        </button>
      )}
      <span className="flex justify-end text-[12px] tabular-nums text-ink-3">
        {hover || current ? (
          <button type="button" aria-label={playing ? `Pause ${track.title}` : `Play ${track.title}`} onClick={() => p.play(p.index)} className={current ? 'text-accent' : 'text-ink'}>
            {playing ? <Pause size={14} fill="currentColor" /> : <Play size={14} fill="currentColor" />}
          </button>
        ) : (
          p.index + 1
        )}
      </span>
      <Artwork colors={track.artwork} url={track.artworkUrl} size={40} />
      <span className="min-w-0">
        <span className="flex min-w-0 items-center gap-1.5">
          <Link to={pathFor({ kind: 'track', id: track.id })} className={cx('block truncate font-medium hover:underline', current ? 'text-accent' : 'text-ink')} draggable={false}>
            {track.title || 'Untitled'}
          </Link>
          <WaitingMark scope={`track:${track.id}`} compact />
        </span>
        <span className="flex items-center gap-1.5 truncate text-[12px] text-ink-3">
          {track.isExplicit && <span className="rounded bg-hover px-1 text-[9.5px] font-bold text-ink-2" aria-label="Explicit">E</span>}
          <span className="truncate">{track.artistName}</span>
        </span>
      </span>
      <span className="flex min-w-0 items-center gap-1 overflow-hidden">
        {hover || current ? (
          <div className="h-7 w-full">
            <RowWaveform track={track} index={p.index} />
          </div>
        ) : (
          <>
            {tags.slice(0, 3).map((id, k) => {
              const tag = p.tagsById.get(id)
              return (
                <span key={k} className="inline-flex h-5 shrink-0 items-center gap-1 rounded-full border border-line px-1.5 text-[11px] text-ink-2">
                  <span className="h-1.5 w-1.5 rounded-full" style={{ backgroundColor: tag?.color ?? 'var(--color-ink-3)' }} />
                  <span className="max-w-[80px] truncate">{tag?.name ?? 'tag'}</span>
                </span>
              )
            })}
            {tags.length > 3 && <span className="text-[11px] text-ink-3">+{tags.length - 3}</span>}
          </>
        )}
      </span>
      <span className="truncate">
        <span className="rounded-md bg-hover px-1.5 py-0.5 text-[11px] text-ink-2">
          {preset.clearanceMeta ? CLEARANCE_LABELS[track.clearance?.status ?? 'unset'] ?? 'Not set' : track.status}
        </span>
      </span>
      {preset.musicalMeta && <TempoAndKey analysis={track.analysis} notation={p.notation} />}
      <span className="text-right text-[12px] tabular-nums text-ink-3">{formatDuration(track.durationSeconds)}</span>
      <RowMenu track={track} context={p.context} />
    </div>
  )
})

/**
 * Tempo over key. What is not known yet stays blank, and a track with neither shows one dim
 * dash (or "Analyzing…" while its scan runs) rather than placeholders that read as data.
 */
function TempoAndKey({ analysis, notation }: { analysis: Track['analysis'] | null | undefined; notation: KeyNotation | null | undefined }) {
  const bpm = typeof analysis?.bpm === 'number' ? `${analysis.bpm} BPM` : null
  const key = analysis?.camelot ? keyLabel(analysis, notation) : null
  if (!bpm && !key) {
    const scanning = analysis?.status === 'pending' || analysis?.status === 'running'
    return (
      <span className="text-right text-[12px] text-ink-3" aria-label={scanning ? 'Analyzing' : 'No tempo or key yet'}>
        {scanning ? 'Analyzing…' : '—'}
      </span>
    )
  }
  return (
    <span className="text-right text-[12px] leading-tight">
      {bpm && <span className="block tabular-nums text-ink-2">{bpm}</span>}
      {key && <span className="block truncate text-ink-3">{key}</span>}
    </span>
  )
}

const OVERSCAN = 3

// The window of the list mounted last: a list mounted again in the same place (a page opened
// again, the list view chosen again) draws the rows it keeps in its first render instead of
// drawing a guess and then again.
let lastView = { first: 0, last: Math.ceil((typeof window === 'undefined' ? 900 : window.innerHeight) / ROW_HEIGHT) }

/**
 * The rows of a list of `count` fixed-height rows that lie in or near the scrolled view: from
 * the first row in view to the last, so a list that starts halfway down the page draws only
 * the rows that show. Only those two positions are kept as state, so scrolling within a row
 * and changing the number of rows (a keystroke in the search field) cost nothing beyond the
 * render itself.
 */
function useRowWindow(body: React.RefObject<HTMLDivElement | null>, count: number, hidden: boolean): { start: number; end: number } {
  const [view, setView] = useState(lastView)
  lastView = view
  useLayoutEffect(() => {
    // Out of sight the list is not laid out and keeps its rows; shown again, it reads where
    // the page now is.
    if (hidden) return
    const scroller = scrollParent(body.current)
    const read = () => {
      const list = body.current
      if (!list) return
      const viewTop = scroller ? scroller.getBoundingClientRect().top : 0
      const viewHeight = scroller ? scroller.clientHeight : window.innerHeight
      const above = viewTop - list.getBoundingClientRect().top
      const first = Math.max(0, Math.floor(above / ROW_HEIGHT))
      const last = Math.max(first, Math.ceil((above + viewHeight) / ROW_HEIGHT))
      setView((v) => (v.first === first && v.last === last ? v : { first, last }))
    }
    read()
    const target: HTMLElement | Window = scroller ?? window
    target.addEventListener('scroll', read, { passive: true })
    window.addEventListener('resize', read)
    // The list moves when what stands above it changes height (filters opened, a notice).
    const observer = new ResizeObserver(read)
    if (scroller?.firstElementChild) observer.observe(scroller.firstElementChild)
    if (scroller) observer.observe(scroller)
    return () => {
      target.removeEventListener('scroll', read)
      window.removeEventListener('resize', read)
      observer.disconnect()
    }
  }, [body, hidden])
  const start = Math.min(Math.max(0, view.first - OVERSCAN), count)
  const end = Math.min(count, view.last + OVERSCAN)
  return { start, end }
}

/** The scrolling element a list lives in: the page's main area, else the window. */
function scrollParent(el: HTMLElement | null): HTMLElement | null {
  for (let node = el?.parentElement; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY
    if (overflow === 'auto' || overflow === 'scroll') return node
  }
  return null
}

/**
 * The list view of every track page: a header and one row per shown track. Only the rows
 * near the visible part of the page are rendered, so 50,000 tracks scroll like 50.
 */
const NO_CONTEXT: RowContext = {}

// Memoised: a parent that re-renders with the same list (a keystroke whose list is still
// being worked out, a selection change elsewhere) leaves the rows alone.
export const TrackList = memo(function TrackList({ tracks, tagsById, preset, notation, sort, onSort, selection, context = NO_CONTEXT, onReorder, hidden = false }: TrackListProps) {
  const body = useRef<HTMLDivElement>(null)
  const [dropAt, setDropAt] = useState<number | null>(null)

  const rows = useRowWindow(body, tracks.length, hidden)

  const selected = selection?.selection.ids ?? EMPTY_SELECTION.ids
  // The shown ids are read only when a row is chosen, not built on every keystroke.
  const tracksRef = useRef(tracks)
  tracksRef.current = tracks
  const shownIds = () => tracksRef.current.map((t) => t.id)
  const selectionRef = useRef(selection)
  selectionRef.current = selection
  const onSelect = useCallback((id: string, shift: boolean) => {
    const s = selectionRef.current
    if (s) s.setSelection(clickSelect(s.selection, id, shift, tracksRef.current.map((t) => t.id)))
  }, [])
  const play = useCallback((index: number) => playList(tracksRef.current, index), [])
  const dragIds = useCallback((id: string) => {
    const s = selectionRef.current?.selection
    return s && s.ids.has(id) && s.ids.size > 0 ? [...s.ids] : [id]
  }, [])

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const target = e.target as HTMLElement
    if (target.closest('input, textarea, select, [role="menu"]')) return
    const s = selectionRef.current
    if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'a' && s) {
      e.preventDefault()
      s.setSelection(selectAll(shownIds()))
    } else if (e.key === 'Escape' && s && s.selection.ids.size > 0) {
      s.setSelection(EMPTY_SELECTION)
    } else if ((e.key === 'Delete' || e.key === 'Backspace') && s && s.selection.ids.size > 0) {
      e.preventDefault()
      void deleteMany([...s.selection.ids]).then((done) => done && s.setSelection(EMPTY_SELECTION))
    } else if (e.key === 'Enter' && !target.closest('a, button')) {
      const anchor = s?.selection.anchor
      const at = anchor ? tracks.findIndex((t) => t.id === anchor) : 0
      if (tracks.length > 0) playList(tracks, Math.max(0, at))
    }
  }

  // While tracks are dragged over a reorderable list, the row under the pointer shows a line.
  const dropProps = onReorder
    ? {
        onDragOver: (e: React.DragEvent<HTMLDivElement>) => {
          if (!carriesTracks(e.dataTransfer)) return
          e.preventDefault()
          e.dataTransfer.dropEffect = 'move'
          const top = body.current!.getBoundingClientRect().top
          const at = Math.min(tracks.length, Math.max(0, Math.floor((e.clientY - top) / ROW_HEIGHT)))
          setDropAt(at)
        },
        onDragLeave: (e: React.DragEvent<HTMLDivElement>) => {
          if (!e.currentTarget.contains(e.relatedTarget as Node)) setDropAt(null)
        },
        onDrop: (e: React.DragEvent<HTMLDivElement>) => {
          const ids = readTrackDrag(e.dataTransfer)
          const at = dropAt
          setDropAt(null)
          if (ids.length === 0 || at === null) return
          e.preventDefault()
          onReorder(at, ids)
        },
      }
    : {}

  useEffect(() => {
    if (!onReorder) setDropAt(null)
  }, [onReorder])

  return (
    <ShownTracks.Provider value={tracks}>
      <div role="grid" aria-label="Tracks" aria-rowcount={tracks.length} onKeyDown={onKeyDown} className="rounded-xl border border-line bg-surface">
        <TrackHeader preset={preset} sort={sort} onSort={onSort} selectable={Boolean(selection)} />
        <div ref={body} {...dropProps} style={{ height: tracks.length * ROW_HEIGHT + (onReorder ? ROW_HEIGHT / 2 : 0), position: 'relative' }}>
          {Array.from({ length: Math.max(0, rows.end - rows.start) }, (_, k) => {
            const index = rows.start + k
            const track = tracks[index]
            return (
              // Keyed by slot, not by track: a keystroke that changes the shown tracks updates the
              // rendered rows in place instead of replacing every one of them.
              <TrackRow
                key={index}
                track={track}
                index={index}
                play={play}
                tagsById={tagsById}
                preset={preset}
                notation={notation}
                selectable={Boolean(selection)}
                selected={selected.has(track.id)}
                anySelected={selected.size > 0}
                onSelect={onSelect}
                dragIds={dragIds}
                context={context}
                dropLine={dropAt === index}
              />
            )
          })}
          {onReorder && (
            <div
              data-testid="drop-end"
              className={cx('absolute right-0 left-0', dropAt === tracks.length && 'shadow-[inset_0_2px_0_var(--color-accent)]')}
              style={{ top: tracks.length * ROW_HEIGHT, height: ROW_HEIGHT / 2 }}
            />
          )}
        </div>
      </div>
    </ShownTracks.Provider>
  )
})

export function TrackPlaceholders() {
  return (
    <div className="rounded-xl border border-line bg-surface" aria-busy="true" aria-label="Loading tracks">
      {Array.from({ length: 8 }, (_, i) => (
        <div key={i} className="flex items-center gap-3 border-b border-line px-3 last:border-b-0" style={{ height: ROW_HEIGHT }}>
          <span className="h-10 w-10 animate-pulse rounded-md bg-hover" />
          <span className="h-3 w-1/3 animate-pulse rounded bg-hover" />
        </div>
      ))}
    </div>
  )
}
