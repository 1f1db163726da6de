import { memo, useCallback, useEffect, useMemo, useRef, useState, type CSSProperties } from 'react'
import { LayoutGrid, List, Play, Shuffle } from 'lucide-react'
import { useQuery } from '@tanstack/react-query'
import { queries, NEUTRAL_ARTWORK, type Track, type Vaelo } from '../../service'
import { Artwork } from '../../kit/Artwork'
import { Button } from '../../kit/Button'
import { EmptyState } from '../../kit/EmptyState'
import { LoadFailure } from '../../kit/LoadFailure'
import { Eyebrow } from '../../kit/Eyebrow'
import { uploadDialog } from '../../kit/openStore'
import { term } from '../../kit/presets'
import { useShell } from '../../kit/ShellContext'
import { cx } from '../../kit/cx'
import { isFilterActive, smartRulesOf, type LibraryFilter } from '../filter/filter'
import { createShownList, prepareShownList } from '../filter/shownList'
import { nextLibrarySort, type TrackSort, type TrackSortField } from '../filter/sort'
import { EMPTY_SELECTION, pruneSelection, type Selection } from '../filter/selection'
import { useMember, useTags, useTracks, useVaelos } from '../useLibrary'
import { NewVaeloDialog } from '../vaelos/NewVaeloDialog'
import { VaeloCard } from '../vaelos/VaeloCard'
import { ExportMenu } from './ExportMenu'
import { FilterBar } from './FilterBar'
import { SelectionRail } from './SelectionRail'
import { TrackGrid } from './TrackGrid'
import { TrackList, TrackPlaceholders } from './TrackList'
import { playAll, shufflePlay } from './play'

const START_SORT: TrackSort = { field: 'addedAt', dir: 'desc' }
// Elements made once: a keystroke re-renders the page's header, not its icons.
const PLAY_ICON = <Play size={14} fill="currentColor" />
const SHUFFLE_ICON = <Shuffle size={14} />
const VIEWS = [
  ['list', 'List view', <List size={15} />],
  ['grid', 'Grid view', <LayoutGrid size={15} />],
] as const
// Out of sight and out of layout, with the rows' style and layout kept for when they show again.
const HIDDEN_LIST: CSSProperties = { contentVisibility: 'hidden' }

// The sections below the list stay as they are while the search field changes the list.
const SharedWithMe = memo(function SharedWithMe() {
  const { Link } = useShell()
  const shares = useQuery(queries.receivedShares()).data ?? []
  if (shares.length === 0) return null
  return (
    <section className="mt-10">
      <div className="mb-3 flex items-end justify-between">
        <div>
          <Eyebrow className="mb-1">Inbox</Eyebrow>
          <h2 className="text-[18px] font-semibold">Shared with me</h2>
        </div>
        <Link to="/shared" className="text-[12.5px] text-ink-2 hover:text-ink">
          See all
        </Link>
      </div>
      <ul className="grid grid-cols-[repeat(auto-fill,minmax(220px,1fr))] gap-3">
        {shares.slice(0, 6).map((s) => (
          <li key={s.id}>
            {/* A recipient opens the share itself; the item's own page belongs to its owner. */}
            <Link to={`/shared/${encodeURIComponent(s.slug)}`} className="flex items-center gap-3 rounded-xl border border-line bg-surface p-3 hover:bg-hover">
              <Artwork colors={s.target?.cover ?? NEUTRAL_ARTWORK} url={s.target?.artworkUrl} size={44} />
              <span className="min-w-0">
                <span className="block truncate text-[13px] font-medium text-ink">{s.target?.title || 'Untitled'}</span>
                <span className="block truncate text-[12px] text-ink-3">
                  {s.targetType} · from @{s.sharedByUsername}
                </span>
              </span>
            </Link>
          </li>
        ))}
      </ul>
    </section>
  )
})

const Collections = memo(function Collections({ vaelos }: { vaelos: readonly Vaelo[] }) {
  if (vaelos.length === 0) return null
  return (
    <section className="mt-10">
      <Eyebrow className="mb-1">Collections</Eyebrow>
      <h2 className="mb-3 text-[18px] font-semibold">Vaelos</h2>
      <div className="grid grid-cols-[repeat(auto-fill,minmax(240px,1fr))] gap-3">
        {vaelos.map((v) => (
          <VaeloCard key={v.id} vaelo={v} />
        ))}
      </div>
    </section>
  )
})

export function LibraryPage() {
  const { preset, notation } = useMember()
  const { tracks, byId, loading, failed } = useTracks()
  const { tags, byId: tagsById } = useTags()
  const { vaelos } = useVaelos()
  const [filter, setFilter] = useState<LibraryFilter>({})
  // The preset's order from the first render: a first render in another order would sort the
  // whole library once more for nothing each time the page opens.
  const [sort, setSort] = useState<TrackSort>(() => (preset.library?.sort as TrackSort | undefined) ?? START_SORT)
  const [view, setView] = useState<'list' | 'grid'>(() => preset.library?.view ?? 'list')
  const [selection, setSelection] = useState<Selection>(EMPTY_SELECTION)

  // The preset's opening order and view, once per preset, not on every reload of the member.
  useEffect(() => {
    if (preset.library?.sort) setSort(preset.library.sort as TrackSort)
    setView(preset.library?.view ?? 'list')
  }, [preset.id]) // eslint-disable-line react-hooks/exhaustive-deps

  const shownOf = useMemo(() => createShownList<Track>(), [])
  // Worked out in the keystroke's own render: the filter pass is a few milliseconds even at
  // 50,000 tracks, and one render and frame per key shows the list sooner than drawing the
  // field first and the list in a second pass.
  const shown = shownOf(tracks, filter, sort)
  const onSort = useCallback((field: TrackSortField) => setSort((s) => nextLibrarySort(s, field)), [])
  const selectionControl = useMemo(() => ({ selection, setSelection }), [selection])

  // The search text is ready before the first keystroke: built in the task after the frame
  // that shows the list, not when the browser next idles (a page still settling may not idle
  // for a second, and a key pressed meanwhile would pay for it).
  useEffect(() => {
    if (tracks.length === 0) return
    let timer = 0
    const frame = requestAnimationFrame(() => {
      timer = window.setTimeout(() => prepareShownList(tracks, sort), 0)
    })
    return () => {
      cancelAnimationFrame(frame)
      clearTimeout(timer)
    }
  }, [tracks, sort])

  // Tracks deleted elsewhere leave the selection.
  useEffect(() => {
    setSelection((s) => pruneSelection(s, byId))
  }, [byId])

  const [namingSmart, setNamingSmart] = useState(false)

  const active = isFilterActive(filter)
  // The list shown last, kept while a filter matches nothing; an empty library keeps none.
  const lastListed = useRef<readonly Track[]>(shown)
  if (shown.length > 0 || !active) lastListed.current = shown
  const listed = lastListed.current
  const listHidden = shown.length === 0
  return (
    <div>
      <div className="mb-6 flex flex-wrap items-end justify-between gap-4">
        <div className="min-w-0">
          <Eyebrow className="mb-1.5">Catalog</Eyebrow>
          <h1 className="truncate text-[26px] font-semibold tracking-tight">{term(preset, 'library', 'Library')}</h1>
        </div>
        <div className="flex items-center gap-2">
          <Button variant="primary" disabled={shown.length === 0} onClick={() => playAll(shown)}>
            {PLAY_ICON} Play
          </Button>
          <Button disabled={shown.length === 0} onClick={() => shufflePlay(shown)}>
            {SHUFFLE_ICON} Shuffle
          </Button>
          {preset.clearanceMeta && <ExportMenu tracks={shown} name="catalog" />}
          <div role="group" aria-label="View" className="flex rounded-lg border border-line p-0.5">
            {VIEWS.map(([v, label, icon]) => (
              <button key={v} type="button" aria-label={label} aria-pressed={view === v} onClick={() => setView(v)} className={cx('flex h-8 w-8 items-center justify-center rounded-md', view === v ? 'bg-hover text-ink' : 'text-ink-3')}>
                {icon}
              </button>
            ))}
          </div>
        </div>
      </div>
      <FilterBar filter={filter} onChange={setFilter} tags={tags} tagsById={tagsById} preset={preset} shown={shown.length} onSaveSmart={() => setNamingSmart(true)} />
      {failed ? (
        <LoadFailure error={failed.error} onRetry={failed.retry} />
      ) : loading ? (
        <TrackPlaceholders />
      ) : (
        <>
          {view === 'list' && listed.length > 0 && (
            // While no track matches, the list keeps its rows out of sight (not drawn, not
            // reachable), so the next query that matches updates them in place instead of
            // building the list again.
            <div style={listHidden ? HIDDEN_LIST : undefined} aria-hidden={listHidden || undefined}>
              <TrackList
                tracks={listed}
                hidden={listHidden}
                tagsById={tagsById}
                preset={preset}
                notation={notation}
                sort={sort}
                onSort={onSort}
                selection={selectionControl}
              />
            </div>
          )}
          {shown.length === 0 ? (
            active ? (
              <EmptyState title="No tracks match those filters." text="Try removing a tag or clearing the search." />
            ) : (
              <EmptyState title="Your library is empty.">
                <Button variant="primary" onClick={() => uploadDialog.openUpload()}>
                  Upload audio
                </Button>
              </EmptyState>
            )
          ) : (
            view === 'grid' && <TrackGrid tracks={shown} />
          )}
        </>
      )}
      <Collections vaelos={vaelos} />
      <SharedWithMe />
      <SelectionRail selection={selection} setSelection={setSelection} byId={byId} tags={tags} vaelos={vaelos} />
      {namingSmart && <NewVaeloDialog smartRules={smartRulesOf(filter)} onClose={() => setNamingSmart(false)} />}
    </div>
  )
}
