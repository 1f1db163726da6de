import type { Track } from '../../service'
import { Artwork } from '../../kit/Artwork'
import { formatDuration } from '../../kit/format'
import { playFromList } from '../../playback'

/** Plain track rows: cover, title, artist and length; a click opens the row's track. */
export function TrackRows({ tracks }: { tracks: readonly Track[] }) {
  return (
    <ol className="overflow-hidden rounded-xl border border-line bg-surface">
      {tracks.map((t, i) => (
        <li key={t.id} className="border-b border-line last:border-b-0">
          <button
            type="button"
            onClick={() => playFromList(tracks, i)}
            className="group flex w-full items-center gap-3.5 px-3.5 py-2.5 text-left hover:bg-hover"
          >
            <span className="w-5 text-right text-[12px] tabular-nums text-ink-3">{i + 1}</span>
            <Artwork colors={t.artwork} url={t.artworkUrl} size={36} />
            <span className="min-w-0 flex-1">
              <span className="block truncate text-[13.5px] font-medium text-ink">{t.title || 'Untitled'}</span>
              <span className="block truncate text-[12px] text-ink-3">{t.artistName}</span>
            </span>
            <span className="text-[12px] tabular-nums text-ink-3">{formatDuration(t.durationSeconds)}</span>
          </button>
        </li>
      ))}
    </ol>
  )
}
