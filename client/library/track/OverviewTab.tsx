import { useMemo, useReducer } from 'react'
import { onlineManager, useQuery } from '@tanstack/react-query'
import { Check, Trash2, X } from 'lucide-react'
import { queries, runApiMutation, type Track } from '../../service'
import { Artwork } from '../../kit/Artwork'
import { Button } from '../../kit/Button'
import { useShell } from '../../kit/ShellContext'
import { cx } from '../../kit/cx'
import { formatDate, formatSize } from '../../kit/format'
import { pathFor } from '../../kit/routes'
import { TagPicker } from '../pickers/TagPicker'
import { deleteOne } from '../tracks/actions'
import { fieldSaver, pendingValue } from './latestSave'
import { releaseReadiness } from '../rights/readiness'
import { listensLine, similarTracks, STATUS_LABELS, STATUSES } from './rules'
import { Section, useTrackSaving, useTrackUpdate } from './parts'

export function OverviewTab({ track }: { track: Track }) {
  const { navigate } = useShell()
  const update = useTrackUpdate(track.id)
  const saving = useTrackSaving(track.id)
  return (
    <div className="grid gap-5 lg:grid-cols-[minmax(0,1fr)_300px]">
      <div className="min-w-0 space-y-5">
        <Section title="Release readiness">
          <ReadinessCard track={track} />
        </Section>
        <Section title="Similar tracks">
          <SimilarList track={track} />
        </Section>
      </div>
      <div className="space-y-5">
        <Section title="Status">
          <div role="radiogroup" aria-label="Status" className="grid grid-cols-2 gap-1.5">
            {STATUSES.map((s) => (
              <button
                key={s}
                type="button"
                role="radio"
                aria-checked={track.status === s}
                disabled={saving}
                onClick={() => s !== track.status && update({ status: s })}
                className={cx(
                  'h-8 rounded-lg border text-[12.5px] font-medium transition-colors disabled:opacity-60',
                  track.status === s ? 'border-accent bg-accent-soft text-ink' : 'border-line text-ink-2 hover:bg-hover',
                )}
              >
                {STATUS_LABELS[s]}
              </button>
            ))}
          </div>
        </Section>
        <Section title="Tags">
          <TrackTags track={track} />
        </Section>
        <Section title="Details">
          <dl className="grid grid-cols-[max-content_1fr] gap-x-5 gap-y-1.5 text-[13px]">
            <dt className="text-ink-3">Format</dt>
            <dd className="text-ink">{track.fileFormat}</dd>
            <dt className="text-ink-3">Size</dt>
            <dd className="text-ink">{formatSize(track.fileSizeBytes)}</dd>
            <dt className="text-ink-3">Added</dt>
            <dd className="text-ink">{formatDate(track.addedAt)}</dd>
          </dl>
        </Section>
        <Listens trackId={track.id} />
        <Button
          variant="danger"
          className="w-full"
          onClick={async () => {
            if (await deleteOne(track)) navigate('/library')
          }}
        >
          <Trash2 size={14} aria-hidden="true" /> Delete track
        </Button>
      </div>
    </div>
  )
}

function TrackTags({ track }: { track: Track }) {
  const [, rerender] = useReducer((n: number) => n + 1, 0)
  const key = `${track.id}:tagIds`
  const shown = pendingValue<string[]>(key) ?? track.tagIds ?? []
  const change = (tagIds: string[]) => {
    const send = (value: string[]) => runApiMutation('updateTrack', [track.id, { tagIds: value }])
    // Offline the change queue keeps the order (and keeps every change across a restart), so
    // nothing is held back here; the list shown stays the newest until all are answered.
    fieldSaver<string[]>(key, send, rerender, () => onlineManager.isOnline()).save(tagIds)
    rerender()
  }
  return <TagPicker tagIds={shown} onChange={change} />
}

function ReadinessCard({ track }: { track: Track }) {
  const r = releaseReadiness(track)
  return (
    <div data-testid="readiness">
      <div className="mb-2 flex items-baseline justify-between text-[13px]">
        <span className="text-ink-2">{r.passed}/8 complete</span>
        <span className="font-semibold text-ink tabular-nums">{r.percent}%</span>
      </div>
      <div className="mb-4 h-1.5 overflow-hidden rounded-full bg-raised">
        <div className="h-full rounded-full bg-accent" style={{ width: `${r.percent}%` }} />
      </div>
      <ul className="grid grid-cols-2 gap-x-4 gap-y-1.5 text-[13px]">
        {r.checks.map((c) => (
          <li key={c.label} className={cx('flex items-center gap-2', c.passed ? 'text-ink' : 'text-ink-3')}>
            {c.passed ? <Check size={14} className="text-good" aria-label="Done" /> : <X size={14} aria-label="Missing" />}
            {c.label}
          </li>
        ))}
      </ul>
      {r.conflicts.length > 0 ? (
        <div role="alert" className="mt-4 rounded-xl border border-bad/40 bg-bad/10 p-3 text-[12.5px] text-ink">
          <p className="mb-1 font-semibold">{r.conflicts.length === 1 ? 'Split conflict' : 'Split conflicts'}</p>
          {r.conflicts.map((c) => (
            <p key={c}>• {c}</p>
          ))}
        </div>
      ) : (
        r.hasSplits && (
          <p className="mt-4 flex items-center gap-1.5 text-[12.5px] text-ink-2">
            <Check size={14} className="text-good" aria-hidden="true" /> Splits add up correctly.
          </p>
        )
      )}
    </div>
  )
}

function SimilarList({ track }: { track: Track }) {
  const tracks = useQuery(queries.tracks()).data
  const { Link } = useShell()
  const similar = useMemo(() => similarTracks(track, tracks ?? []), [track, tracks])
  if (similar.length === 0) return <p className="text-[13px] text-ink-3">Tag this track and run analysis to surface similar tracks.</p>
  return (
    <ul className="space-y-1" data-testid="similar-tracks">
      {similar.map((t) => (
        <li key={t.id}>
          <Link to={pathFor({ kind: 'track', id: t.id })} className="flex items-center gap-3 rounded-lg px-2 py-1.5 hover:bg-hover">
            <Artwork colors={t.artwork} url={t.artworkUrl} size={36} />
            <span className="min-w-0">
              <span className="block truncate text-[13.5px] font-medium text-ink">{t.title}</span>
              <span className="block truncate text-[12px] text-ink-3">
                {t.analysis?.camelot || '—'} · {t.analysis?.bpm ? `${t.analysis.bpm} BPM` : t.artistName}
              </span>
            </span>
          </Link>
        </li>
      ))}
    </ul>
  )
}

function Listens({ trackId }: { trackId: string }) {
  const stats = useQuery(queries.playStats(trackId)).data
  if (!stats) return null
  return (
    <Section title="Listens">
      <p className="mb-3 text-[13px] text-ink-2">{listensLine(stats.count, stats.uniqueListeners)}</p>
      {stats.listeners.length === 0 ? (
        <p className="text-[13px] text-ink-3">No plays yet.</p>
      ) : (
        <ul className="space-y-1.5 text-[13px]">
          {stats.listeners.map((l, i) => (
            <li key={i} className="flex items-baseline gap-2">
              <span className="min-w-0 flex-1 truncate text-ink">{l.displayName || (l.username ? `@${l.username}` : 'Anonymous · via link')}</span>
              <span className="text-ink-3 tabular-nums">{l.count === 1 ? '1 play' : `${l.count} plays`}</span>
              <span className="text-ink-3">{formatDate(l.lastPlayedAt)}</span>
            </li>
          ))}
        </ul>
      )}
    </Section>
  )
}
