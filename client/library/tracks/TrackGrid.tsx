import { Play } from 'lucide-react'
import type { Track } from '../../service'
import { Artwork } from '../../kit/Artwork'
import { useShell } from '../../kit/ShellContext'
import { pathFor } from '../../kit/routes'
import { setTrackDrag } from '../vaelos/dragData'
import { playList } from './play'

/** The grid view: one card per shown track; the cards form one queue in shown order. */
export function TrackGrid({ tracks }: { tracks: readonly Track[] }) {
  const { Link } = useShell()
  return (
    <ul className="grid grid-cols-[repeat(auto-fill,minmax(160px,1fr))] gap-4">
      {tracks.map((t, i) => (
        <li key={t.id} draggable onDragStart={(e) => setTrackDrag(e.dataTransfer, [t.id])} data-testid="track-card" className="group min-w-0">
          <div className="relative">
            <Artwork colors={t.artwork} url={t.artworkUrl} size="100%" rounded="rounded-xl" className="aspect-square" />
            <button
              type="button"
              aria-label={`Play ${t.title}`}
              onClick={() => playList(tracks, i)}
              className="absolute right-2 bottom-2 flex h-10 w-10 items-center justify-center rounded-full bg-accent text-accent-ink opacity-0 shadow-lg transition-opacity group-hover:opacity-100 focus:opacity-100"
            >
              <Play size={16} fill="currentColor" />
            </button>
          </div>
          <Link to={pathFor({ kind: 'track', id: t.id })} className="mt-2 block truncate text-[13px] font-medium text-ink hover:underline">
            {t.title || 'Untitled'}
          </Link>
          <p className="truncate text-[12px] text-ink-3">{t.artistName}</p>
          <p className="text-[11.5px] tabular-nums text-ink-3">
            {[typeof t.analysis?.bpm === 'number' ? `${t.analysis.bpm} BPM` : null, t.analysis?.camelot].filter(Boolean).join(' · ') || '—'}
          </p>
        </li>
      ))}
    </ul>
  )
}
