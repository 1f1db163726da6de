import { useRef, useState, type KeyboardEvent, type PointerEvent } from 'react'
import { cx } from '../../kit/cx'
import { usePlayer } from '../playerStore'
import { clickFraction } from '../waveform/bars'
import { player } from './hooks'

const KEY_STEP = 0.02

/** The volume: drag or click along the track, or the arrow keys; every change unmutes. */
export function VolumeSlider({ className }: { className?: string }) {
  const volume = usePlayer((s) => (s.muted ? 0 : s.volume))
  const [dragging, setDragging] = useState(false)
  const track = useRef<HTMLDivElement>(null)

  const setFrom = (clientX: number) => {
    const box = track.current?.getBoundingClientRect()
    if (box) player().setVolume(clickFraction(clientX, box.left, box.width))
  }
  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return
    e.currentTarget.setPointerCapture?.(e.pointerId)
    setDragging(true)
    setFrom(e.clientX)
  }
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => dragging && setFrom(e.clientX)
  const onPointerUp = (e: PointerEvent<HTMLDivElement>) => {
    e.currentTarget.releasePointerCapture?.(e.pointerId)
    setDragging(false)
  }
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key !== 'ArrowRight' && e.key !== 'ArrowLeft') return
    e.preventDefault()
    player().setVolume(volume + (e.key === 'ArrowRight' ? KEY_STEP : -KEY_STEP))
  }

  const percent = Math.min(100, Math.max(0, volume * 100))
  return (
    <div
      ref={track}
      role="slider"
      aria-label="Volume"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(volume * 100)}
      tabIndex={0}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
      onKeyDown={onKeyDown}
      className={cx('group relative flex h-6 w-24 cursor-pointer touch-none items-center', className)}
    >
      <div className="relative h-1 w-full overflow-hidden rounded-full bg-line-strong">
        <div className="absolute inset-y-0 left-0 rounded-full bg-ink-2 group-hover:bg-accent" style={{ width: `${percent}%` }} />
      </div>
      <div
        aria-hidden="true"
        className={cx(
          'absolute h-3 w-3 -translate-x-1/2 rounded-full bg-ink shadow transition-opacity',
          dragging ? 'opacity-100' : 'opacity-0 group-hover:opacity-100 group-focus-visible:opacity-100',
        )}
        style={{ left: `${percent}%` }}
      />
    </div>
  )
}
