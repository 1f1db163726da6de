import { useMemo } from 'react'
import type { Track } from '../../service'

/** Bar heights 0..1: the track's peaks averaged into `count` bars, else a steady pattern seeded by its id. */
export function barHeights(track: Pick<Track, 'id' | 'peaks'>, count: number): number[] {
  const peaks = track.peaks
  if (peaks && peaks.length > 0) {
    return Array.from({ length: count }, (_, i) => {
      const from = Math.floor((i * peaks.length) / count)
      const to = Math.max(from + 1, Math.floor(((i + 1) * peaks.length) / count))
      let max = 0
      for (let j = from; j < to && j < peaks.length; j++) max = Math.max(max, Math.abs(peaks[j] ?? 0))
      return Math.min(1, max)
    })
  }
  let seed = 0
  for (const c of track.id) seed = (seed * 31 + c.charCodeAt(0)) >>> 0
  return Array.from({ length: count }, () => {
    seed = (seed * 1664525 + 1013904223) >>> 0
    return 0.25 + (seed / 2 ** 32) * 0.6
  })
}

/** A compact seek bar of the row: choosing a spot plays from there. */
export function RowWaveform({ track, progress, onSeek }: { track: Track; progress: number; onSeek: (fraction: number) => void }) {
  const bars = useMemo(() => barHeights(track, 56), [track])
  return (
    <button
      type="button"
      aria-label={`Seek in ${track.title}`}
      className="flex h-7 w-full items-center gap-[2px]"
      onClick={(e) => {
        const r = e.currentTarget.getBoundingClientRect()
        onSeek(Math.min(1, Math.max(0, (e.clientX - r.left) / Math.max(1, r.width))))
      }}
    >
      {bars.map((h, i) => (
        <span
          key={i}
          className={i / bars.length < progress ? 'bg-accent' : 'bg-ink-3/50'}
          style={{ height: `${Math.max(12, h * 100)}%`, flex: '1 1 0', borderRadius: 1 }}
        />
      ))}
    </button>
  )
}
