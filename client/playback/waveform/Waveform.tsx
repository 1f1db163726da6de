import { memo, useCallback, type KeyboardEvent, type MouseEvent, type ReactNode } from 'react'
import { cx } from '../../kit/cx'
import { cachedBarValues, clickFraction, playedBars } from './bars'

/** One row of bars; re-rendered only when the values or the played count change. */
const Bars = memo(function Bars({ values, played }: { values: readonly number[]; played: number }) {
  return (
    <>
      {values.map((v, i) => (
        <span
          key={i}
          className={cx('min-w-0 flex-1 rounded-full transition-colors duration-150', i < played ? 'bg-accent' : 'bg-ink-3/45')}
          style={{ height: `${Math.max(6, v * 100)}%` }}
        />
      ))}
    </>
  )
})

/** Seconds the arrow keys move the playhead; without a known length, a twentieth. */
const KEY_STEP_SECONDS = 5

export interface WaveformProps {
  /** The track id: the fallback bars are drawn from it. */
  seed: string
  /** Fraction of the track already played, 0..1. */
  progress: number
  peaks?: readonly number[] | null
  bars?: number
  /** Called once per click (or arrow key) with a fraction 0..1; without it the bars are plain graphics. */
  onSeek?: (fraction: number) => void
  /** Length in seconds, for the arrow keys' steps. */
  duration?: number
  className?: string
  /** Drawn over the bars (comment markers). */
  children?: ReactNode
}

/** A track drawn as bars that double as its seek bar. */
export function Waveform({ seed, progress, peaks, bars = 120, onSeek, duration = 0, className, children }: WaveformProps) {
  const values = cachedBarValues(seed, peaks, bars)
  const played = playedBars(progress, bars)
  const safe = Number.isFinite(progress) ? Math.min(1, Math.max(0, progress)) : 0

  const onClick = useCallback(
    (e: MouseEvent<HTMLDivElement>) => {
      if (!onSeek) return
      const box = e.currentTarget.getBoundingClientRect()
      onSeek(clickFraction(e.clientX, box.left, box.width))
    },
    [onSeek],
  )
  const onKeyDown = useCallback(
    (e: KeyboardEvent<HTMLDivElement>) => {
      if (!onSeek || (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight')) return
      e.preventDefault()
      const step = duration > 0 ? KEY_STEP_SECONDS / duration : 0.05
      const to = safe + (e.key === 'ArrowRight' ? step : -step)
      onSeek(Math.min(1, Math.max(0, to)))
    },
    [onSeek, duration, safe],
  )

  const interactive = Boolean(onSeek)
  return (
    <div
      className={cx('relative flex h-full w-full items-center gap-[0.5px]', interactive && 'cursor-pointer', className)}
      {...(interactive
        ? {
            role: 'slider',
            'aria-label': 'Seek',
            'aria-valuemin': 0,
            'aria-valuemax': 100,
            'aria-valuenow': Math.round(safe * 100),
            tabIndex: 0,
            onClick,
            onKeyDown,
          }
        : { 'aria-hidden': true })}
    >
      <Bars values={values} played={played} />
      {children && <div className="pointer-events-none absolute inset-0">{children}</div>}
    </div>
  )
}
