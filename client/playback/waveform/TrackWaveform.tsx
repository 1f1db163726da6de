import { useCallback, type ReactNode } from 'react'
import type { Track } from '../../service'
import { effectiveDuration } from '../engine/outputs'
import { usePlaybackStatus } from '../engine/status'
import { currentOf, playerStore, usePlayer } from '../playerStore'
import { Waveform } from './Waveform'

const player = () => playerStore.getState()

function fraction(position: number, duration: number): number {
  return duration > 0 ? position / duration : 0
}

/** The current item's waveform: the player bar (80 bars) and Now Playing (96). */
export function PlayerWaveform({ bars, className }: { bars: number; className?: string }) {
  const current = usePlayer((s) => currentOf(s))
  const position = usePlayer((s) => s.position)
  const duration = usePlaybackStatus((s) => effectiveDuration(current?.durationSeconds, s.duration))
  const onSeek = useCallback((f: number) => player().seek(f * duration), [duration])
  if (!current) return null
  return (
    <Waveform
      seed={current.id}
      peaks={current.peaks}
      bars={bars}
      progress={fraction(position, duration)}
      onSeek={onSeek}
      duration={duration}
      className={className}
    />
  )
}

export interface TrackWaveformProps {
  track: Track
  bars: number
  /** The shown list a click plays from (a library row); without it the track plays alone. */
  list?: readonly Track[]
  /** The row's place in `list`. */
  index?: number
  /** Display only (a version card): no seeking. */
  readOnly?: boolean
  className?: string
  /** Drawn over the bars: comment markers on the track page. */
  children?: ReactNode
}

/**
 * A track's waveform outside the player: progress while it is the current track; a click
 * on another track starts it (from its row of the list) and lands at the clicked point.
 */
export function TrackWaveform({ track, bars, list, index, readOnly, className, children }: TrackWaveformProps) {
  const isCurrent = usePlayer((s) => currentOf(s)?.id === track.id)
  const position = usePlayer((s) => (currentOf(s)?.id === track.id ? s.position : 0))
  const duration = usePlaybackStatus((s) => effectiveDuration(track.durationSeconds, isCurrent ? s.duration : 0))
  const onSeek = useCallback(
    (f: number) => {
      if (!isCurrent) {
        if (list && list.length > 0) player().playQueue(list, index ?? Math.max(0, list.findIndex((t) => t.id === track.id)))
        else player().playQueue([track], 0)
      }
      player().seek(f * duration)
    },
    [isCurrent, list, index, track, duration],
  )
  return (
    <Waveform
      seed={track.id}
      peaks={track.peaks}
      bars={bars}
      progress={isCurrent ? fraction(position, duration) : 0}
      onSeek={readOnly ? undefined : onSeek}
      duration={duration}
      className={className}
    >
      {children}
    </Waveform>
  )
}
