import type { ButtonHTMLAttributes, ReactNode } from 'react'
import { Pause, Play, Repeat, Repeat1, Shuffle, SkipBack, SkipForward } from 'lucide-react'
import { formatDuration } from '../../kit/format'
import { cx } from '../../kit/cx'
import { usePlayer } from '../playerStore'
import { player, useCurrentDuration, usePosition } from './hooks'

export function IconButton({
  label,
  active,
  className,
  children,
  ...rest
}: { label: string; active?: boolean; children: ReactNode } & ButtonHTMLAttributes<HTMLButtonElement>) {
  return (
    <button
      type="button"
      aria-label={label}
      title={rest.title ?? label}
      className={cx(
        'relative inline-flex h-8 w-8 shrink-0 items-center justify-center rounded-full transition-colors',
        active ? 'text-accent hover:bg-accent-soft' : 'text-ink-2 hover:bg-hover hover:text-ink',
        'aria-disabled:opacity-45',
        className,
      )}
      {...rest}
    >
      {children}
      {active && <span aria-hidden="true" className="absolute bottom-0.5 h-1 w-1 rounded-full bg-accent" />}
    </button>
  )
}

export function ShuffleButton({ className, size = 16 }: { className?: string; size?: number }) {
  const on = usePlayer((s) => s.shuffle)
  return (
    <IconButton label="Shuffle" active={on} aria-pressed={on} className={className} onClick={() => player().toggleShuffle()}>
      <Shuffle size={size} aria-hidden="true" />
    </IconButton>
  )
}

export function RepeatButton({ className, size = 16 }: { className?: string; size?: number }) {
  const mode = usePlayer((s) => s.repeat)
  const Icon = mode === 'one' ? Repeat1 : Repeat
  return (
    <IconButton
      label="Repeat"
      active={mode !== 'off'}
      aria-pressed={mode !== 'off'}
      data-mode={mode}
      className={className}
      onClick={() => player().cycleRepeat()}
    >
      <Icon size={size} aria-hidden="true" />
    </IconButton>
  )
}

export function PreviousButton({ size = 18, className }: { size?: number; className?: string }) {
  return (
    <IconButton label="Previous" className={cx('text-ink', className)} onClick={() => player().prev()}>
      <SkipBack size={size} fill="currentColor" aria-hidden="true" />
    </IconButton>
  )
}

export function NextButton({ size = 18, className }: { size?: number; className?: string }) {
  return (
    <IconButton label="Next" className={cx('text-ink', className)} onClick={() => player().next()}>
      <SkipForward size={size} fill="currentColor" aria-hidden="true" />
    </IconButton>
  )
}

export function PlayPauseButton({ large = false }: { large?: boolean }) {
  const playing = usePlayer((s) => s.isPlaying)
  const loading = usePlayer((s) => s.loading)
  const size = large ? 64 : 36
  const icon = large ? 26 : 16
  const label = playing ? 'Pause' : 'Play'
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={() => player().toggle()}
      className="inline-flex shrink-0 items-center justify-center rounded-full bg-ink text-canvas transition-transform hover:scale-[1.04] active:scale-95"
      style={{ width: size, height: size }}
    >
      {loading ? (
        <span
          role="progressbar"
          aria-label="Loading"
          className="inline-block rounded-full border-2 border-canvas/30 border-t-canvas"
          style={{ width: icon, height: icon, animation: 'vaelo-spin 0.8s linear infinite' }}
        />
      ) : playing ? (
        <Pause size={icon} fill="currentColor" aria-hidden="true" />
      ) : (
        <Play size={icon} fill="currentColor" aria-hidden="true" className="translate-x-[1px]" />
      )}
    </button>
  )
}

export function ElapsedTime({ className }: { className?: string }) {
  const position = usePosition()
  return <span className={cx('tabular-nums', className)} data-testid="elapsed">{formatDuration(position)}</span>
}

export function TotalTime({ className }: { className?: string }) {
  const duration = useCurrentDuration()
  return <span className={cx('tabular-nums', className)} data-testid="total">{formatDuration(duration)}</span>
}

export function RemainingTime({ className }: { className?: string }) {
  const position = usePosition()
  const duration = useCurrentDuration()
  return <span className={cx('tabular-nums', className)} data-testid="remaining">-{formatDuration(Math.max(0, duration - position))}</span>
}
