import { useQuery } from '@tanstack/react-query'
import { queries } from '../service'
import { Artwork } from '../kit/Artwork'
import { Eyebrow } from '../kit/Eyebrow'
import { useShell } from '../kit/ShellContext'
import { cx } from '../kit/cx'
import { isActiveRoute, pathFor } from '../kit/routes'

/** The member's vaelos in the sidebar, each linking to its vaelo page. */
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
            // The sidebar always uses the vaelo form, whatever the vaelo's kind.
            const route = pathFor({ kind: 'vaelo', id: v.id })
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
