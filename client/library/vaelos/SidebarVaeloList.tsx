import { useState, type DragEvent } from 'react'
import { ChevronDown, ChevronRight, Folder } from 'lucide-react'
import { runApiMutation, type Vaelo } from '../../service'
import { swatchGradient } from '../../kit/Artwork'
import { useShell } from '../../kit/ShellContext'
import { cx } from '../../kit/cx'
import { isActiveRoute, pathFor } from '../../kit/routes'
import { useVaelos } from '../useLibrary'
import { addToVaelo } from '../tracks/actions'
import { notifyError } from '../notices'
import { carriesTracks, carriesVaelo, readTrackDrag, readVaeloDrag, setVaeloDrag } from './dragData'
import { groupByFolder } from './vaeloLists'

function fileUnder(id: string, folder: string | null) {
  runApiMutation('updateVaelo', [id, { folder }]).catch((e) => notifyError(e, 'Could not move the vaelo.'))
}

/** A header that takes a dragged vaelo into its folder (or out of every folder). */
function useVaeloDrop(folder: string | null) {
  const [over, setOver] = useState(false)
  return {
    over,
    props: {
      onDragOver: (e: DragEvent) => {
        if (!carriesVaelo(e.dataTransfer)) return
        e.preventDefault()
        e.dataTransfer.dropEffect = 'move'
        setOver(true)
      },
      onDragLeave: () => setOver(false),
      onDrop: (e: DragEvent) => {
        setOver(false)
        const id = readVaeloDrag(e.dataTransfer)
        if (!id) return
        e.preventDefault()
        fileUnder(id, folder)
      },
    },
  }
}

function VaeloItem({ vaelo, onNavigate }: { vaelo: Vaelo; onNavigate?: () => void }) {
  const { Link, pathname } = useShell()
  const [over, setOver] = useState(false)
  const route = pathFor({ kind: 'vaelo', id: vaelo.id })
  const accepts = !vaelo.isSmart
  return (
    <li>
      <Link
        to={route}
        onClick={onNavigate}
        draggable
        data-testid="sidebar-vaelo"
        onDragStart={(e) => setVaeloDrag(e.dataTransfer, vaelo.id)}
        onDragOver={(e) => {
          if (!accepts || !carriesTracks(e.dataTransfer)) return
          e.preventDefault()
          e.dataTransfer.dropEffect = 'copy'
          setOver(true)
        }}
        onDragLeave={() => setOver(false)}
        onDrop={(e) => {
          setOver(false)
          if (!accepts) return
          const ids = readTrackDrag(e.dataTransfer)
          if (ids.length === 0) return
          e.preventDefault()
          void addToVaelo(vaelo, ids)
        }}
        aria-current={isActiveRoute(pathname, route) ? 'page' : undefined}
        className={cx(
          'flex h-8 items-center gap-2.5 rounded-lg px-3 text-[13px] hover:bg-hover',
          isActiveRoute(pathname, route) ? 'bg-hover text-ink' : 'text-ink-2',
          over && 'bg-accent-soft ring-1 ring-accent',
        )}
      >
        <span className="h-[14px] w-[14px] shrink-0 rounded" style={{ background: swatchGradient(vaelo.cover) }} />
        <span className="min-w-0 flex-1 truncate">{vaelo.name}</span>
        {vaelo.isSmart && <span className="text-[10.5px] text-ink-3">smart</span>}
      </Link>
    </li>
  )
}

function FolderGroup({ folder, vaelos, onNavigate }: { folder: string; vaelos: readonly Vaelo[]; onNavigate?: () => void }) {
  const [open, setOpen] = useState(true)
  const drop = useVaeloDrop(folder)
  return (
    <li>
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        {...drop.props}
        data-testid="sidebar-folder"
        className={cx('flex h-7 w-full items-center gap-1.5 rounded-lg px-3 text-[12.5px] text-ink-2 hover:bg-hover', drop.over && 'bg-accent-soft')}
      >
        {open ? <ChevronDown size={13} /> : <ChevronRight size={13} />}
        <Folder size={13} />
        <span className="truncate">{folder}</span>
      </button>
      {open && (
        <ul className="pl-3">
          {vaelos.map((v) => (
            <VaeloItem key={v.id} vaelo={v} onNavigate={onNavigate} />
          ))}
        </ul>
      )}
    </li>
  )
}

/** The member's vaelos in the sidebar: unfiled first, then folders; tracks and vaelos drop here. */
export function SidebarVaeloList({ heading, onNavigate }: { heading: string; onNavigate?: () => void }) {
  const { vaelos } = useVaelos()
  const [open, setOpen] = useState(true)
  const drop = useVaeloDrop(null)
  if (vaelos.length === 0) return null
  const { unfiled, folders } = groupByFolder(vaelos)
  return (
    <section className="mt-5" data-testid="sidebar-vaelos">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        {...drop.props}
        className={cx('flex w-full items-center justify-between px-3 pb-1.5 text-[11px] font-semibold tracking-wide text-ink-3 uppercase', drop.over && 'text-accent')}
      >
        <span>{heading}</span>
        <span className="tabular-nums">{vaelos.length}</span>
      </button>
      {open && (
        <ul>
          {unfiled.map((v) => (
            <VaeloItem key={v.id} vaelo={v} onNavigate={onNavigate} />
          ))}
          {folders.map((f) => (
            <FolderGroup key={f.folder} folder={f.folder} vaelos={f.vaelos} onNavigate={onNavigate} />
          ))}
        </ul>
      )}
    </section>
  )
}
