import { countOf } from '../../kit/format'
import type { Vaelo } from '../../service'
import { Artwork } from '../../kit/Artwork'
import { useShell } from '../../kit/ShellContext'
import { pathFor } from '../../kit/routes'

/** A vaelo on a grid: cover, name, size and kind; a project opens under "/project/<id>". */
export function VaeloCard({ vaelo }: { vaelo: Vaelo }) {
  const { Link } = useShell()
  const n = vaelo.trackIds?.length ?? 0
  return (
    <Link
      to={pathFor({ kind: 'vaelo', id: vaelo.id }, { card: { kind: vaelo.kind } })}
      data-testid="vaelo-card"
      className="flex items-center gap-3 rounded-xl border border-line bg-surface p-3 hover:bg-hover"
    >
      <Artwork colors={vaelo.cover} url={vaelo.artworkUrl} size={64} rounded="rounded-lg" />
      <span className="min-w-0">
        <span className="block truncate text-[13.5px] font-medium text-ink">{vaelo.name}</span>
        <span className="block text-[12px] text-ink-3">{countOf(n, 'track')}</span>
        <span className="block text-[11.5px] text-ink-3">{vaelo.isSmart ? 'smart' : vaelo.kind === 'project' ? 'project' : 'vaelo'}</span>
      </span>
    </Link>
  )
}
