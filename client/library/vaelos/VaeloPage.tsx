import { useMemo, useRef, useState } from 'react'
import { useQuery } from '@tanstack/react-query'
import { Check, ChevronDown, ChevronLeft, ChevronRight, Download, ImageUp, MoreHorizontal, Play, Plus, Share2, Shuffle } from 'lucide-react'
import {
  applyCacheEffect,
  getMediaHooks,
  queries,
  runApiMutation,
  sendChange,
  useApiMutation,
  type Track,
  type Vaelo,
  type VaeloStats,
  type VaeloUpdate,
} from '../../service'
import { Artwork } from '../../kit/Artwork'
import { Button } from '../../kit/Button'
import { EmptyState } from '../../kit/EmptyState'
import { WaitingMark } from '../../kit/WaitingMark'
import { isNotFound, LoadFailure } from '../../kit/LoadFailure'
import { Eyebrow } from '../../kit/Eyebrow'
import { MenuItem, MenuSeparator } from '../../kit/Menu'
import { useShell } from '../../kit/ShellContext'
import { cx } from '../../kit/cx'
import { saveAddress } from '../../kit/download'
import { countOf, formatDate, formatDuration } from '../../kit/format'
import { shareDialog } from '../../kit/openStore'
import { pathFor } from '../../kit/routes'
import { RELEASE_FIELDS, releaseInfoWith } from '../credits/releaseFields'
import { ReleaseProblem } from '../rights/ReleaseProblem'
import { isFilterActive, type LibraryFilter } from '../filter/filter'
import { createShownList } from '../filter/shownList'
import { nextVaeloSort, type TrackSort } from '../filter/sort'
import { TagPicker } from '../pickers/TagPicker'
import { ExportMenu } from '../tracks/ExportMenu'
import { FilterBar } from '../tracks/FilterBar'
import { Popover } from '../tracks/Popover'
import { TrackList } from '../tracks/TrackList'
import { playAll, shufflePlay } from '../tracks/play'
import { useMember, useTags, useTracks, useVaelos } from '../useLibrary'
import { notify, notifyError } from '../notices'
import { AddSongsDialog } from './AddSongsDialog'
import { SetFlowPanel } from './SetFlowPanel'
import { displayedTracks, folderNames } from './vaeloLists'
import { editVaeloTracks } from './writer'
import { UploadRows, useVaeloUploads } from './vaeloUploads'
import { uploadVaeloCover } from '../../ingest'

const fieldClass = 'h-9 w-full rounded-lg border border-line bg-surface px-3 text-[13px] text-ink outline-none placeholder:text-ink-3 focus:border-accent'
const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`

/** A text field that saves when it loses focus (Enter leaves it); Escape puts the stored value back. */
function BlurField({ stored, onSave, ...rest }: { stored: string; onSave: (value: string) => void; placeholder?: string; 'aria-label': string; list?: string }) {
  const [text, setText] = useState(stored)
  const [seen, setSeen] = useState(stored)
  if (stored !== seen) {
    setSeen(stored)
    setText(stored)
  }
  return (
    <input
      {...rest}
      value={text}
      onChange={(e) => setText(e.target.value)}
      onBlur={() => onSave(text)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') e.currentTarget.blur()
        if (e.key === 'Escape') setText(stored)
      }}
      className={fieldClass}
    />
  )
}

function Analytics({ id }: { id: string }) {
  const stats = useQuery(queries.vaeloStats(id)).data as VaeloStats | undefined
  const [open, setOpen] = useState(false)
  if (!stats) return null
  const top = stats.tracks[0]?.count || 1
  return (
    <section className="mt-8 rounded-xl border border-line bg-surface">
      <button type="button" aria-expanded={open} onClick={() => setOpen((o) => !o)} className="flex w-full items-center gap-2 px-4 py-3 text-left">
        {open ? <ChevronDown size={15} /> : <ChevronRight size={15} />}
        <span className="text-[13.5px] font-medium">Analytics</span>
        <span className="text-[12.5px] text-ink-3">{`${plural(stats.totalPlays, 'play')} · ${plural(stats.uniqueListeners, 'listener')}`}</span>
      </button>
      {open && (
        <div className="grid gap-6 border-t border-line p-4 md:grid-cols-2">
          <div>
            <h3 className="mb-2 text-[12px] font-semibold text-ink-2">Most played</h3>
            {stats.tracks.length === 0 ? (
              <p className="text-[12.5px] text-ink-3">No tracks.</p>
            ) : (
              <ul className="space-y-1.5">
                {stats.tracks.map((t) => (
                  <li key={t.trackId} className="text-[12.5px]">
                    <div className="flex justify-between">
                      <span className="truncate">{t.title}</span>
                      <span className="tabular-nums text-ink-3">{t.count}</span>
                    </div>
                    <div className="mt-0.5 h-1 rounded bg-accent" style={{ width: `${(t.count / top) * 100}%` }} />
                  </li>
                ))}
              </ul>
            )}
          </div>
          <div>
            <h3 className="mb-2 text-[12px] font-semibold text-ink-2">Listeners</h3>
            {stats.listeners.length === 0 ? (
              <p className="text-[12.5px] text-ink-3">No plays yet.</p>
            ) : (
              <ul className="space-y-1">
                {stats.listeners.map((l, i) => (
                  <li key={i} className="flex justify-between gap-3 text-[12.5px]">
                    <span className="truncate">{l.displayName || (l.username ? `@${l.username}` : 'Anonymous · via link')}</span>
                    <span className="shrink-0 text-ink-3">
                      {l.count} · {formatDate(l.lastPlayedAt)}
                    </span>
                  </li>
                ))}
              </ul>
            )}
          </div>
        </div>
      )}
    </section>
  )
}

function OfflineButton({ tracks }: { tracks: readonly Track[] }) {
  const offline = getMediaHooks().offlineDownloader
  const [progress, setProgress] = useState<{ done: number; failed: number; total: number } | null>(null)
  const [finished, setFinished] = useState<'all' | 'some' | null>(null)
  if (!offline) return null
  const run = async () => {
    let failed = 0
    setFinished(null)
    for (let i = 0; i < tracks.length; i++) {
      setProgress({ done: i, failed, total: tracks.length })
      try {
        await offline.download(tracks[i].id, tracks[i].audioUrl)
      } catch {
        failed++
      }
    }
    setProgress(null)
    // "Downloaded" only when every track made it.
    setFinished(failed === 0 ? 'all' : 'some')
    if (failed > 0) notifyError(null, `${failed} of ${tracks.length} tracks could not be downloaded.`)
  }
  return (
    <Button disabled={tracks.length === 0 || progress !== null} onClick={run}>
      {progress ? (
        `Downloading ${progress.done}/${progress.total}`
      ) : finished === 'all' ? (
        <>
          <Check size={14} /> Downloaded
        </>
      ) : (
        'Download for offline'
      )}
    </Button>
  )
}

function Cover({ vaelo }: { vaelo: Vaelo }) {
  const input = useRef<HTMLInputElement>(null)
  const upload = async (file: File) => {
    try {
      await uploadVaeloCover(vaelo.id, file)
      applyCacheEffect('vaeloCoverUpload', [vaelo.id])
    } catch {
      // A failed cover upload leaves the cover as it was.
    }
  }
  return (
    <div className="group relative shrink-0">
      <Artwork colors={vaelo.cover} url={vaelo.artworkUrl} size={220} rounded="rounded-2xl" className="shadow-xl" />
      {/* Stacked: side by side the two labels do not fit the cover and would wrap over it. */}
      <div className="absolute inset-x-2 bottom-2 flex flex-col items-center gap-1.5 opacity-0 transition-opacity group-hover:opacity-100 focus-within:opacity-100">
        {vaelo.artworkUrl && (
          <button
            type="button"
            onClick={() => void saveAddress(vaelo.artworkUrl!, `${vaelo.name || 'cover'} - cover.jpg`).catch((e) => notifyError(e, 'Could not download the cover.'))}
            className="flex h-8 items-center gap-1.5 whitespace-nowrap rounded-lg bg-raised/90 px-2.5 text-[12px] text-ink"
          >
            <Download size={13} /> Download cover
          </button>
        )}
        {!vaelo.isSmart && (
          <button type="button" onClick={() => input.current?.click()} className="flex h-8 items-center gap-1.5 whitespace-nowrap rounded-lg bg-raised/90 px-2.5 text-[12px] text-ink">
            <ImageUp size={13} /> Upload new cover
          </button>
        )}
      </div>
      <input
        ref={input}
        type="file"
        hidden
        accept=".jpg,.jpeg,.png,.webp,.gif,image/*"
        onChange={(e) => {
          const file = e.target.files?.[0]
          e.target.value = ''
          if (file) void upload(file)
        }}
      />
    </div>
  )
}

function VaeloBody({ vaelo }: { vaelo: Vaelo }) {
  const { Link, navigate } = useShell()
  const { preset, notation } = useMember()
  const { tracks: library, byId } = useTracks()
  const { tags, byId: tagsById } = useTags()
  const { vaelos } = useVaelos()
  const update = useApiMutation('updateVaelo')
  const [renaming, setRenaming] = useState(false)
  const [name, setName] = useState(vaelo.name)
  const [panel, setPanel] = useState<'tags' | 'folder' | 'release' | null>(null)
  const [posted, setPosted] = useState(false)
  const [adding, setAdding] = useState(false)
  const [filter, setFilter] = useState<LibraryFilter>({})
  const [sort, setSort] = useState<TrackSort | null>(null)

  const uploads = useVaeloUploads(vaelo.id)
  const displayed = useMemo(() => displayedTracks(vaelo.trackIds, byId), [vaelo.trackIds, byId])
  const shownOf = useMemo(() => createShownList<Track>(), [])
  const shown = shownOf(displayed, filter, sort)
  const total = displayed.reduce((sum, t) => sum + (Number.isFinite(t.durationSeconds) ? t.durationSeconds : 0), 0)
  const manual = !vaelo.isSmart
  const canReorder = manual && !sort && !isFilterActive(filter)

  const save = (patch: VaeloUpdate) => update.mutate([vaelo.id, patch])
  const endRename = (commit: boolean) => {
    setRenaming(false)
    const next = name.trim()
    if (commit && next && next !== vaelo.name) save({ name: next })
    else setName(vaelo.name)
  }
  const reorder = (position: number, dragged: string[]) => {
    const shownIds = displayed.map((t) => t.id)
    void editVaeloTracks(vaelo, { place: { ids: dragged, before: shownIds[position] ?? null } }).catch((e) =>
      notifyError(e, 'Could not reorder the vaelo.'),
    )
  }
  const remove = async () => {
    if (!window.confirm(`Delete vaelo “${vaelo.name}”? Tracks stay in your library.`)) return
    try {
      const outcome = await sendChange('deleteVaelo', [vaelo.id], { label: `Deleting “${vaelo.name}”` })
      if (outcome.queued) notify(`“${vaelo.name}” will be deleted when you reconnect`)
      navigate(pathFor({ kind: 'vaelos' }))
    } catch (e) {
      notifyError(e, 'Could not delete the vaelo.')
    }
  }

  return (
    <div>
      <Link to={pathFor({ kind: 'vaelos' })} className="mb-5 inline-flex items-center gap-1 text-[12.5px] text-ink-2 hover:text-ink">
        <ChevronLeft size={14} /> Vaelos
      </Link>
      <div className="mb-8 flex flex-wrap items-end gap-6">
        <Cover vaelo={vaelo} />
        <div className="min-w-0 flex-1">
          <Eyebrow className="mb-1.5">{vaelo.isSmart ? 'Smart Vaelo' : 'Vaelo'}</Eyebrow>
          {renaming ? (
            <input
              aria-label="Name"
              autoFocus
              value={name}
              onChange={(e) => setName(e.target.value)}
              onBlur={() => endRename(true)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') endRename(true)
                if (e.key === 'Escape') {
                  setName(vaelo.name)
                  setRenaming(false)
                }
              }}
              className="w-full rounded-lg border border-accent bg-surface px-2 text-[28px] font-semibold tracking-tight outline-none"
            />
          ) : (
            <h1 className="truncate text-[30px] font-semibold tracking-tight" onDoubleClick={() => setRenaming(true)}>
              {vaelo.name}
            </h1>
          )}
          <div className="mt-2 max-w-xs">
            <BlurField
              aria-label="Artist"
              placeholder="Add artist"
              stored={vaelo.artist ?? ''}
              onSave={(text) => {
                const next = text.trim()
                if (next !== (vaelo.artist ?? '')) save({ artist: next || null })
              }}
            />
          </div>
          <p className="mt-2 text-[12.5px] text-ink-3" data-testid="vaelo-summary">
            {`${countOf(displayed.length, 'track')} · ${formatDuration(total)}`}
            {vaelo.folder ? ` · ${vaelo.folder}` : ''}
          </p>
          <WaitingMark scope={`vaelo:${vaelo.id}`} className="mt-2" />
          <div className="mt-4 flex flex-wrap items-center gap-2">
            <Button variant="primary" disabled={displayed.length === 0} onClick={() => playAll(shown)}>
              <Play size={14} fill="currentColor" /> Play
            </Button>
            <Button disabled={displayed.length === 0} onClick={() => shufflePlay(shown)}>
              <Shuffle size={14} /> Shuffle
            </Button>
            <Button onClick={() => setAdding(true)}>
              <Plus size={14} /> Add songs
            </Button>
            <Button onClick={() => shareDialog.show({ targetType: 'vaelo', targetId: vaelo.id, title: vaelo.name })}>
              <Share2 size={14} /> Share
            </Button>
            <ExportMenu tracks={displayed} name={vaelo.name} />
            <OfflineButton tracks={displayed} />
            <Button onClick={() => setRenaming(true)}>Rename</Button>
            <Popover
              label="More"
              button={(p) => (
                <button type="button" aria-label="More" {...p} className="flex h-9 w-9 items-center justify-center rounded-lg border border-line text-ink-2 hover:bg-hover">
                  <MoreHorizontal size={16} />
                </button>
              )}
            >
              {(close) => (
                <>
                  <MenuItem
                    onSelect={() => {
                      close()
                      if (posted) return
                      runApiMutation('postVaeloToFeed', [{ vaeloId: vaelo.id, caption: '' }]).then(
                        () => setPosted(true),
                        (e) => notifyError(e, 'Could not post to the feed.'),
                      )
                    }}
                  >
                    {posted ? 'Posted to feed' : 'Post to feed'}
                  </MenuItem>
                  <MenuItem onSelect={() => (close(), setPanel((p) => (p === 'tags' ? null : 'tags')))}>Tags</MenuItem>
                  <MenuItem onSelect={() => (close(), setPanel((p) => (p === 'folder' ? null : 'folder')))}>Move to folder</MenuItem>
                  <MenuItem onSelect={() => (close(), setPanel((p) => (p === 'release' ? null : 'release')))}>
                    {panel === 'release' ? 'Hide details' : 'Release details'}
                  </MenuItem>
                  <MenuSeparator />
                  <MenuItem className="text-bad" onSelect={() => (close(), void remove())}>
                    Delete vaelo
                  </MenuItem>
                </>
              )}
            </Popover>
          </div>
        </div>
      </div>

      {panel === 'tags' && (
        <section className="mb-6 rounded-xl border border-line bg-surface p-4">
          <h2 className="mb-3 text-[13.5px] font-medium">Tags</h2>
          <TagPicker tagIds={vaelo.tagIds ?? []} onChange={(tagIds) => save({ tagIds })} />
        </section>
      )}
      {panel === 'folder' && (
        <section className="mb-6 rounded-xl border border-line bg-surface p-4">
          <h2 className="mb-3 text-[13.5px] font-medium">Move to folder</h2>
          <BlurField
            aria-label="Folder"
            list="vaelo-folders"
            placeholder="Folder name (blank = unfiled)"
            stored={vaelo.folder ?? ''}
            onSave={(text) => {
              const next = text.trim()
              if (next !== (vaelo.folder ?? '')) save({ folder: next || null })
            }}
          />
          <datalist id="vaelo-folders">
            {folderNames(vaelos).map((f) => (
              <option key={f} value={f} />
            ))}
          </datalist>
        </section>
      )}
      {panel === 'release' && (
        <section className="mb-6 rounded-xl border border-line bg-surface p-4">
          <h2 className="mb-3 text-[13.5px] font-medium">Release details</h2>
          <div className="grid gap-3 sm:grid-cols-2">
            {RELEASE_FIELDS.map((f) => (
              <label key={f.key} className="block">
                <span className="mb-1 block text-[12px] text-ink-2">{f.label}</span>
                <BlurField
                  aria-label={f.label}
                  placeholder={f.placeholder}
                  stored={vaelo.releaseInfo?.[f.key] ?? ''}
                  onSave={(text) => {
                    const next = releaseInfoWith(vaelo.releaseInfo, f.key, text)
                    if (next) save({ releaseInfo: next })
                  }}
                />
                <ReleaseProblem field={f.key} value={vaelo.releaseInfo?.[f.key]} />
              </label>
            ))}
          </div>
        </section>
      )}

      {preset.id === 'dj' && manual && displayed.length >= 2 && (
        <SetFlowPanel
          tracks={displayed}
          library={library}
          name={vaelo.name}
          onAdd={(id) => void editVaeloTracks(vaelo, { add: [id] }).catch((e) => notifyError(e, 'Could not add to the set.'))}
        />
      )}

 {uploads.length > 0 && (
        <section className="mb-6 rounded-xl border border-line bg-surface p-4">
          <h2 className="mb-3 text-[13.5px] font-medium">Uploading</h2>
          <UploadRows items={uploads} />
        </section>
      )}
      {displayed.length === 0 ? (
        uploads.length === 0 && <EmptyState title="This vaelo is empty" text="Add tracks to it from your library." />
      ) : (
        <>
          <FilterBar filter={filter} onChange={setFilter} tags={tags} tagsById={tagsById} preset={preset} shown={shown.length} />
          {sort && (
            <button type="button" onClick={() => setSort(null)} className="mb-3 text-[12.5px] text-accent hover:underline">
              {`Sorted by ${sort.field} · back to manual order`}
            </button>
          )}
          {shown.length === 0 ? (
            <EmptyState title="No matches" text="No tracks in this vaelo match those filters." />
          ) : (
            <TrackList
              tracks={shown}
              tagsById={tagsById}
              preset={preset}
              notation={notation}
              sort={sort}
              onSort={(field) => setSort((s) => nextVaeloSort(s, field))}
              context={{ vaelo }}
              onReorder={canReorder ? reorder : undefined}
            />
          )}
        </>
      )}
      <Analytics id={vaelo.id} />
      {adding && <AddSongsDialog vaelo={vaelo} onClose={() => setAdding(false)} />}
    </div>
  )
}

export function VaeloPage({ id }: { id: string }) {
  const q = useQuery(queries.vaelo(id))
  if (q.data) return <VaeloBody vaelo={q.data} />
  if (q.isError && !isNotFound(q.error)) return <LoadFailure error={q.error} onRetry={() => void q.refetch()} />
  if (q.isError || !q.isPending) return <EmptyState title="Vaelo not found" text="It may have been deleted." />
  return <div className={cx('h-[220px] w-full animate-pulse rounded-2xl bg-surface')} aria-busy="true" />
}
