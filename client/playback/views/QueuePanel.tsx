import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react'
import { GripVertical, Pause, Play, X } from 'lucide-react'
import { Artwork } from '../../kit/Artwork'
import { Eyebrow } from '../../kit/Eyebrow'
import { cx } from '../../kit/cx'
import { usePlayer, type QueueItem } from '../playerStore'
import { player, useCurrent } from './hooks'
import { moveItem, sourceIndex, type DragState } from './queueOrder'
import { useFixedWindow } from './useFixedWindow'

const ROW = 56
/** Distance from the list's edge where a drag scrolls it. */
const EDGE = 32

function CurrentRow({ item }: { item: QueueItem }) {
  const playing = usePlayer((s) => s.isPlaying)
  const Glyph = playing ? Pause : Play
  return (
    <button
      type="button"
      onClick={() => player().toggle()}
      className="flex w-full items-center gap-3 rounded-lg px-2 py-1.5 text-left hover:bg-hover"
      aria-label={`${playing ? 'Pause' : 'Play'} ${item.title || 'Untitled'}`}
    >
      <span className="relative">
        <Artwork colors={item.artwork} url={item.artworkUrl} size={40} />
        <span className="absolute inset-0 flex items-center justify-center rounded-md bg-black/35 text-white">
          <Glyph size={15} fill="currentColor" aria-hidden="true" />
        </span>
      </span>
      <span className="min-w-0 flex-1">
        <span className="block truncate text-[13.5px] font-medium text-accent">{item.title || 'Untitled'}</span>
        <span className="block truncate text-[12px] text-ink-3">{item.artistName}</span>
      </span>
    </button>
  )
}

function EmptyHint() {
  return (
    <p className="px-2 py-3 text-[12.5px] leading-relaxed text-ink-3">
      Nothing queued. Add tracks with <em className="not-italic text-ink-2">Play Next</em> or{' '}
      <em className="not-italic text-ink-2">Add to Queue</em>.
    </p>
  )
}

/**
 * The entries after the current one, read in place from the queue (`queue[first…]`): a
 * copy of a 50,000-entry tail on every start or shuffle is work the window never shows.
 * Rows are keyed by their place, not their entry, so a new or reshuffled queue updates the
 * few drawn rows instead of tearing them down and building them again.
 */
function UpcomingList({ queue, first }: { queue: readonly QueueItem[]; first: number }) {
  const scroller = useRef<HTMLDivElement>(null)
  const [drag, setDrag] = useState<DragState | null>(null)
  const dragRef = useRef<DragState | null>(null)
  const count = queue.length - first
  const { start, end } = useFixedWindow(scroller, count, ROW)
  const rows: number[] = []
  for (let i = start; i < end; i++) rows.push(i)
  // A row moved from the keyboard keeps the focus on its new place.
  const focusRow = useRef<number | null>(null)
  useEffect(() => {
    const at = focusRow.current
    if (at === null) return
    focusRow.current = null
    scroller.current?.querySelector<HTMLElement>(`[data-row="${at}"] [data-handle]`)?.focus()
  })

  const update = (next: DragState | null) => {
    dragRef.current = next
    setDrag(next)
  }
  const rowAt = (clientY: number) => {
    const el = scroller.current
    if (!el) return 0
    const box = el.getBoundingClientRect()
    if (clientY < box.top + EDGE) el.scrollTop -= ROW / 3
    else if (clientY > box.bottom - EDGE) el.scrollTop += ROW / 3
    const row = Math.floor((clientY - box.top + el.scrollTop) / ROW)
    return Math.min(count - 1, Math.max(0, row))
  }
  const onHandleDown = (index: number) => (e: PointerEvent<HTMLSpanElement>) => {
    if (e.button !== 0) return
    e.preventDefault()
    e.stopPropagation()
    e.currentTarget.setPointerCapture?.(e.pointerId)
    update({ from: index, to: index })
  }
  const onHandleMove = (e: PointerEvent<HTMLSpanElement>) => {
    const d = dragRef.current
    if (!d) return
    const to = rowAt(e.clientY)
    if (to !== d.to) update({ from: d.from, to })
  }
  const onHandleUp = (e: PointerEvent<HTMLSpanElement>) => {
    const d = dragRef.current
    e.currentTarget.releasePointerCapture?.(e.pointerId)
    update(null)
    if (d && d.from !== d.to) player().setUpcoming(moveItem(player().upcoming(), d.from, d.to))
  }
  const onHandleKey = (index: number) => (e: KeyboardEvent<HTMLSpanElement>) => {
    const to = e.key === 'ArrowUp' ? index - 1 : e.key === 'ArrowDown' ? index + 1 : -1
    if (to < 0 || to >= count) return
    e.preventDefault()
    focusRow.current = to
    player().setUpcoming(moveItem(player().upcoming(), index, to))
  }
  const jump = useCallback((uid: string) => player().jumpTo(uid), [])

  return (
    <div ref={scroller} className="min-h-0 flex-1 overflow-y-auto px-2 pb-4" data-testid="queue-upcoming">
      <ol role="list" className="relative" style={{ height: count * ROW }}>
        {rows.map((index) => {
          const at = sourceIndex(index, drag)
          const item = queue[first + at]
          if (!item) return null
          const dragged = drag !== null && at === drag.from
          return (
            <li
              key={index}
              data-row={index}
              className={cx(
                'group absolute inset-x-0 flex items-center gap-2 rounded-lg pr-1 hover:bg-hover',
                dragged && 'bg-accent-soft ring-1 ring-accent/40',
              )}
              style={{ top: 0, height: ROW, transform: `translateY(${index * ROW}px)` }}
            >
              <span
                role="button"
                tabIndex={0}
                aria-label="Drag to reorder"
                title="Drag to reorder"
                data-handle=""
                onPointerDown={onHandleDown(index)}
                onPointerMove={onHandleMove}
                onPointerUp={onHandleUp}
                onPointerCancel={onHandleUp}
                onKeyDown={onHandleKey(index)}
                className="flex h-10 w-6 shrink-0 cursor-grab touch-none items-center justify-center text-ink-3 hover:text-ink active:cursor-grabbing"
              >
                <GripVertical size={15} aria-hidden="true" />
              </span>
              <button
                type="button"
                onClick={() => jump(item._uid)}
                className="flex min-w-0 flex-1 items-center gap-3 py-2 text-left"
              >
                <Artwork colors={item.artwork} url={item.artworkUrl} size={36} />
                <span className="min-w-0 flex-1">
                  <span className="block truncate text-[13px] text-ink">{item.title || 'Untitled'}</span>
                  <span className="block truncate text-[12px] text-ink-3">{item.artistName}</span>
                </span>
              </button>
              <button
                type="button"
                aria-label="Remove from queue"
                title="Remove from queue"
                onClick={() => player().removeFromQueue(item._uid)}
                className="inline-flex h-7 w-7 shrink-0 items-center justify-center rounded-full text-ink-3 opacity-0 hover:bg-hover hover:text-ink focus-visible:opacity-100 group-hover:opacity-100"
              >
                <X size={14} aria-hidden="true" />
              </button>
            </li>
          )
        })}
      </ol>
    </div>
  )
}

/** The queue as a side panel over the page (and over Now Playing). */
export function QueuePanel() {
  const open = usePlayer((s) => s.queueOpen)
  const expanded = usePlayer((s) => s.expanded)
  const current = useCurrent()
  const queue = usePlayer((s) => s.queue)
  const first = usePlayer((s) => s.index) + 1
  const upcoming = current ? queue.length - first : 0
  if (!open || !current) return null
  return (
    <aside
      aria-label="Queue"
      className={cx(
        'animate-pop fixed right-0 top-0 z-50 flex w-[380px] max-w-full flex-col border-l border-line bg-panel shadow-pop',
        expanded ? 'bottom-0' : 'bottom-[76px]',
      )}
    >
      <header className="flex h-14 shrink-0 items-center gap-2 border-b border-line px-4">
        <h2 className="flex-1 text-[15px] font-semibold text-ink">Up Next</h2>
        {upcoming > 0 && (
          <button
            type="button"
            onClick={() => player().clearQueue()}
            className="rounded-md px-2 py-1 text-[12.5px] text-ink-2 hover:bg-hover hover:text-ink"
          >
            Clear
          </button>
        )}
        <button
          type="button"
          aria-label="Close queue"
          title="Close queue"
          onClick={() => player().setQueueOpen(false)}
          className="inline-flex h-8 w-8 items-center justify-center rounded-full text-ink-2 hover:bg-hover hover:text-ink"
        >
          <X size={16} aria-hidden="true" />
        </button>
      </header>
      <div className="shrink-0 px-2 pt-3">
        <Eyebrow className="px-2 pb-1.5">Now Playing</Eyebrow>
        <CurrentRow item={current} />
        <Eyebrow className="px-2 pt-4 pb-1.5">Playing Next</Eyebrow>
      </div>
      {upcoming <= 0 ? <EmptyHint /> : <UpcomingList queue={queue} first={first} />}
    </aside>
  )
}
