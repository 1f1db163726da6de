import type { ReactNode } from 'react'
import { useIsMutating } from '@tanstack/react-query'
import { useApiMutation, type Track, type TrackUpdate } from '../../service'
import { cx } from '../../kit/cx'
import { Pause, Play } from 'lucide-react'
import { currentOf, playerStore, usePlayer } from '../../playback'

// What the track page's tabs share: its section frame, the track's own changes and the
// play buttons of versions and deliverables.

const player = () => playerStore.getState()

export function Section({ title, kicker, children, className }: { title: string; kicker?: string; children: ReactNode; className?: string }) {
  return (
    <section className={cx('rounded-2xl border border-line bg-surface p-5', className)}>
      <header className="mb-4">
        {kicker && <p className="mb-0.5 text-[11px] font-semibold tracking-wide text-ink-3 uppercase">{kicker}</p>}
        <h2 className="text-[15px] font-semibold text-ink">{title}</h2>
      </header>
      {children}
    </section>
  )
}

/** Whether a change of this track is on its way to the service. */
export function useTrackSaving(trackId: string): boolean {
  // A change waiting offline for the connection is not in flight: it locks nothing.
  return useIsMutating({ mutationKey: ['updateTrack'], predicate: (m) => !m.state.isPaused && (m.state.variables as unknown[] | undefined)?.[0] === trackId }) > 0
}

/** One change of the track's own fields; failures leave the cached track as it was. */
export function useTrackUpdate(trackId: string) {
  const update = useApiMutation('updateTrack')
  return (patch: TrackUpdate, onSuccess?: () => void) => update.mutate([trackId, patch], { onSuccess: () => onSuccess?.() })
}

/** A play button of a version or deliverable: pauses and resumes its own proxy, else starts it. */
export function playProxy(proxy: Track): void {
  const current = currentOf(player())
  if (current?.id === proxy.id) player().toggle()
  else player().playQueue([proxy], 0)
}

export function ProxyPlayButton({ proxy, label, disabled }: { proxy: Track; label: string; disabled?: boolean }) {
  const playing = usePlayer((s) => currentOf(s)?.id === proxy.id && s.isPlaying)
  return (
    <button
      type="button"
      aria-label={label}
      disabled={disabled}
      onClick={() => playProxy(proxy)}
      className="flex h-9 w-9 shrink-0 items-center justify-center rounded-full bg-raised text-ink hover:bg-hover disabled:opacity-45"
    >
      {playing ? <Pause size={15} fill="currentColor" /> : <Play size={15} fill="currentColor" className="ml-0.5" />}
    </button>
  )
}
