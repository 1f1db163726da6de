import { AudioLines, ListMusic, Maximize2, Volume1, Volume2, VolumeX } from 'lucide-react'
import { getSpatialBridge } from '../../service'
import { Artwork } from '../../kit/Artwork'
import { hasAtmosAlternate, spatialButtonTitle } from '../engine/outputs'
import { usePlaybackStatus } from '../engine/status'
import { usePlayer, type QueueItem } from '../playerStore'
import { PlayerWaveform } from '../waveform/TrackWaveform'
import {
  ElapsedTime,
  IconButton,
  NextButton,
  PlayPauseButton,
  PreviousButton,
  RepeatButton,
  ShuffleButton,
  TotalTime,
} from './controls'
import { player, useCurrent, useSpatialCapability } from './hooks'
import { VolumeSlider } from './VolumeSlider'

function MuteButton() {
  const muted = usePlayer((s) => s.muted)
  const level = usePlayer((s) => (s.muted || s.volume === 0 ? 'off' : s.volume < 0.5 ? 'low' : 'high'))
  const Icon = level === 'off' ? VolumeX : level === 'low' ? Volume1 : Volume2
  return (
    <IconButton label="Mute" aria-pressed={muted} onClick={() => player().toggleMute()}>
      <Icon size={17} aria-hidden="true" />
    </IconButton>
  )
}

function SpatialButton() {
  const spatial = usePlayer((s) => s.spatial)
  const capability = useSpatialCapability()
  const host = Boolean(getSpatialBridge())
  const title = spatialButtonTitle(host, spatial, capability)
  // Kept focusable and hoverable without a host, so its tooltip can say why it is off.
  return (
    <IconButton
      label="Dolby Atmos"
      title={title}
      active={spatial}
      aria-pressed={spatial}
      aria-disabled={!host || undefined}
      onClick={() => host && player().toggleSpatial()}
    >
      <AudioLines size={17} aria-hidden="true" />
    </IconButton>
  )
}

function QueueButton() {
  const open = usePlayer((s) => s.queueOpen)
  return (
    <IconButton label="Queue" active={open} aria-pressed={open} onClick={() => player().toggleQueue()}>
      <ListMusic size={17} aria-hidden="true" />
    </IconButton>
  )
}

function Notice() {
  const notice = usePlaybackStatus((s) => s.notice)
  if (!notice) return null
  return (
    <div className="pointer-events-none absolute inset-x-0 -top-11 flex justify-center">
      <p role="status" className="animate-pop rounded-full border border-line bg-raised px-3.5 py-1.5 text-[12.5px] text-ink shadow-pop">
        {notice}
      </p>
    </div>
  )
}

function Identity({ current }: { current: QueueItem }) {
  return (
    <button
      type="button"
      aria-label="Open now playing"
      onClick={() => player().setExpanded(true)}
      className="flex min-w-0 items-center gap-3 rounded-lg p-1 text-left hover:bg-hover sm:w-[clamp(180px,28%,320px)]"
    >
      <Artwork colors={current.artwork} url={current.artworkUrl} size={48} rounded="rounded-md" />
      <span className="hidden min-w-0 flex-1 sm:block">
        <span className="block truncate text-[13.5px] font-medium text-ink" data-testid="player-title">
          {current.title || 'Untitled'}
        </span>
        <span className="block truncate text-[12px] text-ink-3">{current.artistName}</span>
      </span>
    </button>
  )
}

/** The player along the bottom of the window, shown while something is loaded. */
export function PlayerBar() {
  const current = useCurrent()
  if (!current) return null
  return (
    <div
      role="region"
      aria-label="Player"
      data-testid="player-bar"
      // From the large breakpoint the sidebar (16rem) stays in view beside the bar, so its
      // Settings link and footer are never covered. Opaque on purpose: a backdrop blur is
      // redrawn in software on every frame and delayed the start of playback fivefold.
      className="fixed inset-x-0 bottom-0 z-30 h-[76px] border-t border-line bg-panel lg:left-64"
    >
      <Notice />
      <div className="flex h-full items-center gap-2 px-2 sm:gap-3 sm:px-4">
        <Identity current={current} />
        <div className="flex min-w-0 flex-1 flex-col items-center justify-center gap-1">
          <div className="flex items-center gap-1 sm:gap-2">
            <span className="hidden sm:contents">
              <ShuffleButton />
            </span>
            <PreviousButton />
            <PlayPauseButton />
            <NextButton />
            <span className="hidden sm:contents">
              <RepeatButton />
            </span>
          </div>
          <div className="hidden w-full max-w-[620px] items-center gap-2.5 text-[11px] text-ink-3 md:flex">
            <ElapsedTime className="w-10 text-right" />
            <div className="h-7 min-w-0 flex-1">
              <PlayerWaveform bars={80} />
            </div>
            <TotalTime className="w-10" />
          </div>
        </div>
        <div className="flex shrink-0 items-center gap-0.5 sm:w-[clamp(150px,24%,300px)] sm:justify-end">
          <div className="hidden items-center gap-1 lg:flex">
            <MuteButton />
            <VolumeSlider className="mr-2" />
          </div>
          {hasAtmosAlternate(current) && <SpatialButton />}
          <QueueButton />
          <IconButton label="Expand" onClick={() => player().setExpanded(true)}>
            <Maximize2 size={16} aria-hidden="true" />
          </IconButton>
        </div>
      </div>
    </div>
  )
}

