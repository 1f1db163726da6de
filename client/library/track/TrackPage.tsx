import { useEffect, useMemo, useRef, useState } from 'react'
import { useQuery } from '@tanstack/react-query'
import { ArrowLeft, Download, ImagePlus, MessageSquare, MoreHorizontal, Pause, Pencil, Play, Share2 } from 'lucide-react'
import { applyCacheEffect, queries, type Track } from '../../service'
import { WaitingMark } from '../../kit/WaitingMark'
import { Artwork } from '../../kit/Artwork'
import { Button } from '../../kit/Button'
import { EmptyState } from '../../kit/EmptyState'
import { LoadFailure, isNotFound } from '../../kit/LoadFailure'
import { MenuItem } from '../../kit/Menu'
import { Spinner } from '../../kit/Spinner'
import { useShell } from '../../kit/ShellContext'
import { cx } from '../../kit/cx'
import { formatDuration } from '../../kit/format'
import { trackRouteFocus } from '../../kit/routes'
import { messageDialog, shareDialog, trackEditDialog } from '../../kit/openStore'
import { TrackCommentsSlot, useHasTrackComments } from '../../kit/TrackCommentsSlot'
import { currentOf, playerStore, usePlayer, TrackWaveform } from '../../playback'
import { AUDIO_PICKER_ACCEPT, uploadTrackVersion, useAnalysis } from '../../ingest'
import { artistCandidates } from '../credits/credits'
import { ArtistPicker } from '../pickers/ArtistPicker'
import { CreditsPanel, DistributionPanel } from '../rights/panels'
import { LyricsPanel } from '../lyrics/LyricsPanel'
import { Popover } from '../tracks/Popover'
import { useMember, useTracks } from '../useLibrary'
import { notifyError } from '../notices'
import { AnalysisPanel } from './AnalysisPanel'
import { ArtworkDialog } from './ArtworkDialog'
import { saveCover } from './assets'
import { DeliverablesTab } from './DeliverablesTab'
import { DownloadAssetsDialog } from './DownloadAssetsDialog'
import { OverviewTab } from './OverviewTab'
import { clampSeek, commentDots, STATUS_LABELS, TAB_LABELS, tabOrder, type TrackTab } from './rules'
import { VersionsTab } from './VersionsTab'
import { Section, useTrackUpdate } from './parts'

const player = () => playerStore.getState()

/** The track page of "/track/<id>"; mounted with the id as its key, so every track opens on Overview. */
export function TrackPage({ id }: { id: string }) {
  const q = useQuery(queries.track(id))
  const library = useQuery(queries.tracks()).data
  const notFound = q.isError && isNotFound(q.error)
  // Offline, or when the service fails, the saved library still knows the track.
  const track = notFound ? undefined : (q.data ?? library?.find((t) => t.id === id))
  if (notFound) return <EmptyState title="Track not found" text="It may have been deleted or isn't yours." />
  if (!track) {
    if (q.isError) return <LoadFailure error={q.error} title="Couldn’t load this track" onRetry={() => void q.refetch()} />
    return <Placeholder />
  }
  return <TrackView track={track} />
}

function Placeholder() {
  return (
    <div role="status" aria-label="Loading track" className="animate-pulse">
      <div className="mb-6 h-8 w-40 rounded-lg bg-raised" />
      <div className="flex items-end gap-6">
        <div className="h-[180px] w-[180px] rounded-2xl bg-raised" />
        <div className="flex-1 space-y-3">
          <div className="h-4 w-24 rounded bg-raised" />
          <div className="h-8 w-2/3 rounded bg-raised" />
          <div className="h-4 w-1/3 rounded bg-raised" />
        </div>
      </div>
      <div className="mt-8 h-24 rounded-2xl bg-raised" />
    </div>
  )
}



function TrackView({ track }: { track: Track }) {
  const [tab, setTab] = useState<TrackTab>('overview')
  const [dialog, setDialog] = useState<'download' | 'artwork' | null>(null)
  const [uploading, setUploading] = useState(false)
  const versionInput = useRef<HTMLInputElement>(null)
  const { preset } = useMember()
  const hasComments = useHasTrackComments()
  const tabs = tabOrder(preset.trackPanels).filter((t) => t !== 'comments' || hasComments)
  const shown = tabs.includes(tab) ? tab : 'overview'
  useRouteFocus(track, setTab)
  const { scan } = useAnalysis()

  const uploadVersion = async (file: File) => {
    setUploading(true)
    try {
      const updated = await uploadTrackVersion(track.id, file)
      applyCacheEffect('versionUpload', [track.id])
      setTab('versions')
      // The new file is the track's audio now: its tempo, key and energy are the old file's
      // until measured again, as after an upload.
      scan(updated)
    } catch (error) {
      notifyError(error, 'Version upload failed.')
    } finally {
      setUploading(false)
    }
  }

  return (
    <div className="pb-10" data-testid="track-page" data-track-id={track.id}>
      <TopRow
        track={track}
        uploading={uploading}
        onDownload={() => setDialog('download')}
        onUpload={() => versionInput.current?.click()}
        onHistory={() => setTab('versions')}
      />
      <input
        ref={versionInput}
        type="file"
        hidden
        accept={AUDIO_PICKER_ACCEPT}
        data-testid="version-file"
        onChange={(e) => {
          const file = e.target.files?.[0]
          e.target.value = ''
          if (file) void uploadVersion(file)
        }}
      />
      <Header track={track} onArtwork={() => setDialog('artwork')} onHistory={() => setTab('versions')} />
      <WaveformCard track={track} />

      <div role="tablist" aria-label="Track sections" className="mt-8 flex gap-1 overflow-x-auto border-b border-line">
        {tabs.map((t) => (
          <button
            key={t}
            type="button"
            role="tab"
            aria-selected={t === shown}
            onClick={() => setTab(t)}
            className={cx(
              '-mb-px border-b-2 px-3 py-2 text-[13px] font-medium whitespace-nowrap transition-colors',
              t === shown ? 'border-accent text-ink' : 'border-transparent text-ink-3 hover:text-ink',
            )}
          >
            {TAB_LABELS[t]}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-label={TAB_LABELS[shown]} className="pt-6">
        <TabBody tab={shown} track={track} />
      </div>

      {dialog === 'download' && <DownloadAssetsDialog track={track} onClose={() => setDialog(null)} />}
      {dialog === 'artwork' && <ArtworkDialog track={track} onClose={() => setDialog(null)} />}
    </div>
  )
}

/**
 * A route that names a tab and a moment ("?tab=comments&at=4.2", where a comment notification
 * leads) opens that tab and plays the track from that moment, once per arrival on the route.
 */
function useRouteFocus(track: Track, setTab: (tab: TrackTab) => void) {
  const { pathname } = useShell()
  const handled = useRef<string | null>(null)
  useEffect(() => {
    if (handled.current === pathname) return
    handled.current = pathname
    const focus = trackRouteFocus(pathname)
    if (focus.tab === 'comments') setTab('comments')
    if (focus.at !== null) {
      if (currentOf(player())?.id !== track.id) player().playQueue([track], 0)
      player().seek(clampSeek(focus.at, track.durationSeconds))
    }
  }, [pathname, track, setTab])
}

function TabBody({ tab, track }: { tab: TrackTab; track: Track }) {
  switch (tab) {
    case 'overview':
      return <OverviewTab track={track} />
    case 'versions':
      return <VersionsTab track={track} />
    case 'lyrics':
      return <LyricsPanel track={track} />
    case 'credits':
      return <CreditsPanel track={track} />
    case 'deliverables':
      return <DeliverablesTab track={track} />
    case 'comments':
      return (
        <Section title="Comments">
          <TrackCommentsSlot trackId={track.id} />
        </Section>
      )
    case 'distribution':
      return <DistributionPanel track={track} />
    case 'analysis':
      return (
        <Section title="Analysis">
          <AnalysisPanel track={track} />
        </Section>
      )
  }
}

function TopRow({ track, uploading, onDownload, onUpload, onHistory }: { track: Track; uploading: boolean; onDownload: () => void; onUpload: () => void; onHistory: () => void }) {
  const { Link } = useShell()
  return (
    <div className="mb-6 flex flex-wrap items-center gap-2">
      <Link to="/library" className="mr-auto inline-flex items-center gap-1.5 rounded-lg px-2 py-1.5 text-[13px] text-ink-2 hover:bg-hover hover:text-ink">
        <ArrowLeft size={15} aria-hidden="true" /> Library
      </Link>
      <Button onClick={onDownload}>
        <Download size={14} aria-hidden="true" /> Download
      </Button>
      <Button onClick={() => trackEditDialog.show({ trackId: track.id })}>
        <Pencil size={14} aria-hidden="true" /> Edit
      </Button>
      <Button
        onClick={() =>
          messageDialog.show({
            replyTrack: { id: track.id, title: track.title },
            presetSong: { id: track.id, title: track.title, artistName: track.artistName },
          })
        }
      >
        <MessageSquare size={14} aria-hidden="true" /> Message
      </Button>
      <Button onClick={() => shareDialog.show({ targetType: 'track', targetId: track.id, title: track.title })}>
        <Share2 size={14} aria-hidden="true" /> Share
      </Button>
      <Popover
        label="More for this track"
        button={(props) => (
          <Button {...props} aria-label="More">
            <MoreHorizontal size={15} aria-hidden="true" />
          </Button>
        )}
      >
        {(close) => (
          <>
            <MenuItem
              className={uploading ? 'pointer-events-none opacity-45' : undefined}
              onSelect={() => {
                if (uploading) return
                close()
                onUpload()
              }}
            >
              {uploading ? 'Uploading…' : 'Upload new version'}
            </MenuItem>
            <MenuItem onSelect={() => (close(), onHistory())}>Version history</MenuItem>
          </>
        )}
      </Popover>
    </div>
  )
}

function Header({ track, onArtwork, onHistory }: { track: Track; onArtwork: () => void; onHistory: () => void }) {
  const a = track.analysis
  const chips: string[] = []
  if (a?.bpm) chips.push(`${a.bpm} BPM`)
  else if (a?.status === 'pending' || a?.status === 'running') chips.push('- BPM')
  if (a?.key && a.scale) chips.push(`${a.key} ${a.scale}`)
  if (a?.camelot) chips.push(a.camelot)
  chips.push(formatDuration(track.durationSeconds))
  if (track.fileFormat) chips.push(track.fileFormat)

  return (
    <div className="flex flex-wrap items-end gap-6">
      <div className="group relative">
        <Artwork colors={track.artwork} url={track.artworkUrl} size={180} rounded="rounded-2xl" className="shadow-xl" />
        {/* Stacked: side by side the two labels do not fit the cover and would wrap over it. */}
        <div className="absolute inset-x-2 bottom-2 flex flex-col items-center gap-1.5 opacity-0 transition-opacity group-focus-within:opacity-100 group-hover:opacity-100">
          {track.artworkUrl && (
            <button
              type="button"
              onClick={() => void saveCover(track).catch((e) => notifyError(e, 'Could not download the cover.'))}
              className="inline-flex h-7 items-center gap-1 whitespace-nowrap rounded-md bg-black/70 px-2 text-[11.5px] text-white"
            >
              <Download size={12} aria-hidden="true" /> Download cover
            </button>
          )}
          <button type="button" onClick={onArtwork} className="inline-flex h-7 items-center gap-1 whitespace-nowrap rounded-md bg-black/70 px-2 text-[11.5px] text-white">
            <ImagePlus size={12} aria-hidden="true" /> Edit artwork
          </button>
        </div>
      </div>
      <div className="min-w-0 flex-1">
        <div className="mb-2 flex items-center gap-2">
          <span data-testid="status-badge" className="rounded-full bg-accent-soft px-2.5 py-0.5 text-[11.5px] font-semibold text-ink">
            {STATUS_LABELS[track.status] ?? track.status}
          </span>
          {track.versionLabel && (
            <button type="button" title="Version history" onClick={onHistory} className="rounded-full border border-line px-2 py-0.5 text-[11.5px] text-ink-2 hover:bg-hover">
              v{track.versionLabel}
            </button>
          )}
          {track.isExplicit && (
            <span title="Explicit" aria-label="Explicit" className="rounded bg-ink-3/30 px-1.5 text-[10.5px] font-bold text-ink-2">
              E
            </span>
          )}
        </div>
        <TitleField track={track} />
        <ArtistField track={track} />
        <WaitingMark scope={`track:${track.id}`} className="mt-2" />
        <div className="mt-3 flex flex-wrap items-center gap-1.5" data-testid="analysis-chips">
          {chips.map((c, i) => (
            <span key={i} className="rounded-md border border-line bg-surface px-2 py-0.5 text-[12px] text-ink-2 tabular-nums">
              {c}
            </span>
          ))}
        </div>
      </div>
      <PlayButton track={track} />
    </div>
  )
}

/** An in-place edit: the shown text until a double-click, then a field. */
function useInPlace(current: string, save: (text: string) => void) {
  const [editing, setEditing] = useState<string | null>(null)
  const settled = useRef(false)
  const start = () => {
    settled.current = false
    setEditing(current)
  }
  const commit = (text: string) => {
    if (settled.current) return
    settled.current = true
    setEditing(null)
    const t = text.trim()
    if (t && t !== current) save(t)
  }
  const cancel = () => {
    settled.current = true
    setEditing(null)
  }
  return { editing, setEditing, start, commit, cancel }
}

function TitleField({ track }: { track: Track }) {
  const update = useTrackUpdate(track.id)
  const f = useInPlace(track.title, (title) => update({ title }))
  if (f.editing === null) {
    return (
      <h1
        title="Double-click to rename"
        tabIndex={0}
        onDoubleClick={f.start}
        onKeyDown={(e) => (e.key === 'Enter' || e.key === 'F2') && (e.preventDefault(), f.start())}
        className="cursor-text truncate text-[32px] leading-tight font-bold tracking-tight text-ink">
        {track.title || 'Untitled'}
      </h1>
    )
  }
  return (
    <input
      aria-label="Title"
      autoFocus
      value={f.editing}
      onChange={(e) => f.setEditing(e.target.value)}
      onBlur={(e) => f.commit(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') f.commit(e.currentTarget.value)
        else if (e.key === 'Escape') {
          e.stopPropagation()
          f.cancel()
        }
      }}
      className="w-full rounded-lg border border-line-strong bg-surface px-2 text-[28px] leading-tight font-bold text-ink outline-none focus:border-accent"
    />
  )
}

function ArtistField({ track }: { track: Track }) {
  const update = useTrackUpdate(track.id)
  const f = useInPlace(track.artistName, (artistName) => update({ artistName }))
  if (f.editing === null) {
    return (
      <p
        title="Double-click to edit artist"
        tabIndex={0}
        onDoubleClick={f.start}
        onKeyDown={(e) => (e.key === 'Enter' || e.key === 'F2') && (e.preventDefault(), f.start())}
        className="mt-1 cursor-text truncate text-[15px] text-ink-2">
        {track.artistName || 'Unknown'}
      </p>
    )
  }
  return (
    <div
      className="mt-1 max-w-sm"
      onBlur={(e) => {
        // Leaving the field commits; moving into its own suggestion list does not.
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) f.commit((e.target as HTMLInputElement).value ?? '')
      }}
    >
      <LibraryArtistPicker value={f.editing} onChange={f.setEditing} onCommit={f.commit} onCancel={f.cancel} />
    </div>
  )
}

function LibraryArtistPicker(props: { value: string; onChange: (v: string) => void; onCommit: (v: string) => void; onCancel: () => void }) {
  const { tracks } = useTracks()
  const candidates = useMemo(() => artistCandidates(tracks), [tracks])
  return <ArtistPicker {...props} candidates={candidates} autoFocus />
}

function PlayButton({ track }: { track: Track }) {
  const isCurrent = usePlayer((s) => currentOf(s)?.id === track.id)
  const playing = usePlayer((s) => currentOf(s)?.id === track.id && s.isPlaying)
  const loading = usePlayer((s) => currentOf(s)?.id === track.id && s.loading)
  return (
    <button
      type="button"
      aria-label={playing ? 'Pause' : 'Play'}
      onClick={() => (isCurrent ? player().toggle() : player().playQueue([track], 0))}
      className="flex h-14 w-14 shrink-0 items-center justify-center rounded-full bg-accent text-accent-ink shadow-lg hover:bg-accent-strong"
    >
      {loading ? <Spinner size={20} /> : playing ? <Pause size={22} fill="currentColor" /> : <Play size={22} fill="currentColor" className="ml-0.5" />}
    </button>
  )
}


function WaveformCard({ track }: { track: Track }) {
  const comments = useQuery(queries.comments(track.id)).data
  const isCurrent = usePlayer((s) => currentOf(s)?.id === track.id)
  const dots = commentDots(comments ?? [], track.durationSeconds)
  const seekTo = (seconds: number) => {
    if (!isCurrent) player().playQueue([track], 0)
    player().seek(clampSeek(seconds, track.durationSeconds))
  }
  return (
    <div className="mt-8 rounded-2xl border border-line bg-surface px-5 py-4">
      <div className="relative h-20">
        <TrackWaveform track={track} bars={120}>
          {dots.map((d) => (
            <button
              key={d.id}
              type="button"
              title={d.text}
              aria-label={d.text}
              data-testid="comment-dot"
              onClick={(e) => {
                e.stopPropagation()
                seekTo(d.seconds)
              }}
              style={{ left: `${d.fraction * 100}%` }}
              className="pointer-events-auto absolute -bottom-1 h-2.5 w-2.5 -translate-x-1/2 rounded-full border border-surface bg-accent"
            />
          ))}
        </TrackWaveform>
      </div>
    </div>
  )
}
