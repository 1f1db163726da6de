import { useQuery } from '@tanstack/react-query'
import { queries, type Track } from '../service'
import { Artwork } from '../kit/Artwork'
import { Eyebrow } from '../kit/Eyebrow'
import { useShell } from '../kit/ShellContext'
import { cx } from '../kit/cx'
import { isActiveRoute } from './nav'

// Places in the shell that other rooms of the house fill. Each export is a plain
// stand-in until its owner replaces the body here with its real component.

/** The member's vaelos in the sidebar (folders and drops come with the vaelo pages). */
export function SidebarVaeloList({ heading, onNavigate }: { heading: string; onNavigate?: () => void }) {
  const { Link, pathname } = useShell()
  const { data } = useQuery(queries.vaelos())
  const vaelos = data ?? []
  return (
    <section className="mt-5">
      <Eyebrow className="px-3 pb-1.5">{heading}</Eyebrow>
      {vaelos.length === 0 ? (
        <p className="px-3 py-1 text-[12px] text-ink-3">Nothing here yet</p>
      ) : (
        <ul>
          {vaelos.map((v) => {
            const route = `/${v.kind === 'project' ? 'project' : 'vaelo'}/${encodeURIComponent(v.id)}`
            return (
              <li key={v.id}>
                <Link
                  to={route}
                  onClick={onNavigate}
                  className={cx(
                    'flex h-8 items-center gap-2.5 rounded-lg px-3 text-[13px] hover:bg-hover',
                    isActiveRoute(pathname, route) ? 'bg-hover text-ink' : 'text-ink-2',
                  )}
                >
                  <Artwork colors={v.cover} url={v.artworkUrl} size={18} rounded="rounded" />
                  <span className="truncate">{v.name}</span>
                </Link>
              </li>
            )
          })}
        </ul>
      )}
    </section>
  )
}

/** The notification bell in the header. */
export function HeaderBell() {
  return null
}

/** Overlays mounted once per signed-in window: player bar, upload dialog, toasts, tours. */
export function ShellOverlays() {
  return null
}

/** Window-wide parts that run while signed in: offline downloads, sync bar, update banner, analysis. */
export function SignedInServices() {
  return null
}

/** Plays a list from one row; until the player arrives it opens the row's track page. */
export function playTracks(tracks: readonly Track[], index: number) {
  const track = tracks[index]
  if (track) window.location.hash = `/track/${encodeURIComponent(track.id)}`
}
