import { useMemo, useState } from 'react'
import { Plus } from 'lucide-react'
import type { Track, Vaelo } from '../../service'
import { Artwork } from '../../kit/Artwork'
import { Button } from '../../kit/Button'
import { Chip } from '../../kit/Chip'
import { Eyebrow } from '../../kit/Eyebrow'
import { LoadFailure } from '../../kit/LoadFailure'
import { useShell } from '../../kit/ShellContext'
import { cx } from '../../kit/cx'
import { formatDate } from '../../kit/format'
import { term } from '../../kit/presets'
import { newVaeloDialog } from '../../kit/openStore'
import { pathFor } from '../../kit/routes'
import { toggleIn } from '../filter/filter'
import { useMember, useTags, useTracks, useVaelos } from '../useLibrary'
import { VaeloCard } from './VaeloCard'
import { displayedTracks, orderVaelos, releaseReadinessBadges, vaeloTagChoices, vaelosWithTags, type Tone, type VaeloOrder } from './vaeloLists'

const TONES: Record<Tone, string> = {
  ok: 'bg-good/15 text-good',
  partial: 'bg-warn/15 text-warn',
  none: 'bg-hover text-ink-3',
}

function Board({ vaelos, byId }: { vaelos: readonly Vaelo[]; byId: ReadonlyMap<string, Track> }) {
  const { Link } = useShell()
  if (vaelos.length === 0) return <p className="py-10 text-center text-[13px] text-ink-3">No releases yet.</p>
  return (
    <div className="rounded-xl border border-line bg-surface" data-testid="release-board">
      <div className="grid grid-cols-[minmax(0,2fr)_minmax(0,1.5fr)_120px] gap-4 border-b border-line px-4 py-2 text-[11px] font-semibold tracking-wide text-ink-3 uppercase">
        <span>Release</span>
        <span>Readiness</span>
        <span>Date</span>
      </div>
      {vaelos.map((v) => {
        const tracks = displayedTracks(v.trackIds, byId)
        const c = tracks.length
        return (
          <Link key={v.id} to={pathFor({ kind: 'vaelo', id: v.id })} className="grid grid-cols-[minmax(0,2fr)_minmax(0,1.5fr)_120px] items-center gap-4 border-b border-line px-4 py-2.5 last:border-b-0 hover:bg-hover">
            <span className="flex min-w-0 items-center gap-3">
              <Artwork colors={v.cover} url={v.artworkUrl} size={40} />
              <span className="min-w-0">
                <span className="block truncate text-[13.5px] font-medium text-ink">{v.name}</span>
                <span className="block truncate text-[12px] text-ink-3">
                  {`${v.artist || 'No artist'} · ${c} ${c === 1 ? 'track' : 'tracks'}`}
                  {v.releaseInfo?.label ? ` · ${v.releaseInfo.label}` : ''}
                </span>
              </span>
            </span>
            <span className="flex flex-wrap gap-1.5">
              {releaseReadinessBadges(v, tracks).map((b) => (
                <span key={b.label} className={cx('rounded-md px-1.5 py-0.5 text-[11px]', TONES[b.tone])}>
                  {b.label}
                </span>
              ))}
            </span>
            <span className="text-[12.5px] text-ink-2">{v.releaseInfo?.releaseDate ? formatDate(v.releaseInfo.releaseDate) : 'No date'}</span>
          </Link>
        )
      })}
    </div>
  )
}

const segment = (on: boolean) => cx('rounded-md px-2.5 py-1 text-[12.5px]', on ? 'bg-hover text-ink' : 'text-ink-3 hover:text-ink')

export function VaelosPage() {
  const { preset } = useMember()
  const { vaelos, loaded, failed } = useVaelos()
  const { tags } = useTags()
  const { byId } = useTracks()
  const [order, setOrder] = useState<VaeloOrder>('recent')
  const [chosen, setChosen] = useState<string[]>([])
  const [layout, setLayout] = useState<'board' | 'grid'>('board')
  const board = preset.id === 'label' && layout === 'board'
  const choices = useMemo(() => vaeloTagChoices(tags, vaelos), [tags, vaelos])
  const shown = orderVaelos(vaelosWithTags(vaelos, chosen), order)

  return (
    <div>
      <div className="mb-6 flex flex-wrap items-end justify-between gap-4">
        <div>
          <Eyebrow className="mb-1.5">Collections</Eyebrow>
          <h1 className="text-[26px] font-semibold tracking-tight">{term(preset, 'vaelos', 'Vaelos')}</h1>
          <p className="mt-1 text-[13px] text-ink-3">Collections you control · projects, pitches, and private stashes.</p>
        </div>
        <div className="flex flex-wrap items-center gap-2">
          {preset.id === 'label' && (
            <div role="group" aria-label="Layout" className="flex rounded-lg border border-line p-0.5">
              <button type="button" aria-pressed={layout === 'board'} onClick={() => setLayout('board')} className={segment(layout === 'board')}>
                Board
              </button>
              <button type="button" aria-pressed={layout === 'grid'} onClick={() => setLayout('grid')} className={segment(layout === 'grid')}>
                Grid
              </button>
            </div>
          )}
          <div role="group" aria-label="Order" className="flex rounded-lg border border-line p-0.5">
            {(
              [
                ['recent', 'Recent'],
                ['name', 'Name'],
                ['size', 'Size'],
              ] as const
            ).map(([o, label]) => (
              <button key={o} type="button" aria-pressed={order === o} onClick={() => setOrder(o)} className={segment(order === o)}>
                {label}
              </button>
            ))}
          </div>
          <Button variant="primary" onClick={() => newVaeloDialog.show()}>
            <Plus size={14} /> New vaelo
          </Button>
        </div>
      </div>
      {choices.length > 0 && (
        <div className="mb-5 flex flex-wrap items-center gap-1.5">
          {choices.map((t) => (
            <Chip key={t.id} color={t.color} active={chosen.includes(t.id)} onClick={() => setChosen((c) => toggleIn(c, t.id))}>
              {t.name}
            </Chip>
          ))}
          {chosen.length > 0 && (
            <button type="button" onClick={() => setChosen([])} className="h-7 rounded-full px-2.5 text-[12px] text-ink-2 hover:bg-hover">
              Clear
            </button>
          )}
        </div>
      )}
      {failed ? (
        <LoadFailure error={failed.error} onRetry={failed.retry} />
      ) : !loaded ? null : board ? (
        <Board vaelos={shown} byId={byId} />
      ) : (
        <div className="grid grid-cols-[repeat(auto-fill,minmax(240px,1fr))] gap-3">
          {shown.map((v) => (
            <VaeloCard key={v.id} vaelo={v} />
          ))}
          <button type="button" onClick={() => newVaeloDialog.show()} className="flex min-h-[90px] items-center justify-center gap-2 rounded-xl border border-dashed border-line-strong text-[13px] text-ink-2 hover:bg-hover">
            <Plus size={15} /> New vaelo
          </button>
        </div>
      )}
    </div>
  )
}
