import { ChevronDown, ListMusic } from 'lucide-react'
import type { Track } from '../../service'
import { Artwork } from '../../kit/Artwork'
import { Eyebrow } from '../../kit/Eyebrow'
import { formatDuration } from '../../kit/format'
import { usePlayer } from '../playerStore'
import { PlayerWaveform } from '../waveform/TrackWaveform'
import {
  ElapsedTime,
  IconButton,
  NextButton,
  PlayPauseButton,
  PreviousButton,
  RemainingTime,
  RepeatButton,
  ShuffleButton,
} from './controls'
import { player, useCurrent } from './hooks'

/** Tempo, key and scale, Camelot code, length and format, in that order. */
export function analysisItems(track: Pick<Track, 'analysis' | 'durationSeconds' | 'fileFormat'>): string[] {
  const a = track.analysis
  const items: string[] = []
  if (typeof a?.bpm === 'number' && a.bpm > 0) items.push(`${Math.round(a.bpm)} BPM`)
  if (a?.key && a?.scale) items.push(`${a.key} ${a.scale}`)
  if (a?.camelot) items.push(a.camelot)
  items.push(formatDuration(track.durationSeconds))
  if (track.fileFormat) items.push(track.fileFormat)
  return items
}

function UpNextButton() {
  const open = usePlayer((s) => s.queueOpen)
  return (
    <IconButton label="Up next" active={open} aria-pressed={open} onClick={() => player().toggleQueue()} className="h-9 w-9">
      <ListMusic size={18} aria-hidden="true" />
    </IconButton>
  )
}

/** The whole window given to the current track. */
export function NowPlayingView() {
  const expanded = usePlayer((s) => s.expanded)
  const current = useCurrent()
  if (!expanded || !current) return null
  const palette = current.artwork ?? []
  const scanning = current.analysis?.status === 'pending' || current.analysis?.status === 'running'
  return (
    <div role="dialog" aria-modal="true" aria-label="Now Playing" className="animate-fade fixed inset-0 z-40 flex flex-col overflow-hidden bg-canvas">
      <div
        aria-hidden="true"
        className="absolute -inset-24 opacity-55 blur-3xl"
        style={{ background: `radial-gradient(circle at 30% 25%, ${palette[1] ?? '#2f2f37'}, transparent 60%), radial-gradient(circle at 75% 80%, ${palette[3] ?? '#161519'}, transparent 65%)` }}
      />
      <div className="absolute inset-0 bg-canvas/40" aria-hidden="true" />
      <header className="relative flex h-16 shrink-0 items-center justify-between px-5">
        <IconButton label="Collapse" onClick={() => player().setExpanded(false)} className="h-9 w-9">
          <ChevronDown size={20} aria-hidden="true" />
        </IconButton>
        <Eyebrow className="text-ink-2">Now Playing</Eyebrow>
        <UpNextButton />
      </header>
      <div className="relative flex min-h-0 flex-1 flex-col items-center justify-center gap-6 overflow-y-auto px-6 pb-10">
        <Artwork
          colors={current.artwork}
          url={current.artworkUrl}
          size="min(46vh, 420px)"
          rounded="rounded-2xl"
          className="shadow-[0_30px_80px_-20px_rgb(0_0_0/0.7)]"
        />
        <div className="flex w-full max-w-[640px] flex-col items-center gap-1.5 text-center">
          <div className="flex items-center gap-2">
            {current.status && (
              <span className="rounded-full border border-line-strong px-2 py-0.5 text-[10.5px] font-semibold uppercase tracking-wider text-ink-2">
                {current.status}
              </span>
            )}
            {current.isExplicit && (
              <span aria-label="Explicit" className="rounded bg-ink-3/30 px-1 text-[10px] font-bold text-ink-2">
                E
              </span>
            )}
          </div>
          <h2 className="max-w-full truncate text-[26px] font-semibold tracking-tight text-ink">{current.title || 'Untitled'}</h2>
          <p className="max-w-full truncate text-[15px] text-ink-2">{current.artistName}</p>
          <p className="text-[12.5px] text-ink-3">
            {(scanning ? ['scanning', ...analysisItems(current)] : analysisItems(current)).join(' · ')}
          </p>
        </div>
        <div className="w-full max-w-[640px]">
          <div className="h-14">
            <PlayerWaveform bars={96} />
          </div>
          <div className="mt-1.5 flex justify-between text-[11.5px] text-ink-3">
            <ElapsedTime />
            <RemainingTime />
          </div>
        </div>
        <div className="flex items-center gap-4">
          <ShuffleButton size={18} className="h-10 w-10" />
          <PreviousButton size={22} className="h-11 w-11" />
          <PlayPauseButton large />
          <NextButton size={22} className="h-11 w-11" />
          <RepeatButton size={18} className="h-10 w-10" />
        </div>
      </div>
    </div>
  )
}
