import { useState } from 'react'
import { useQuery } from '@tanstack/react-query'
import { Download, RotateCcw, Trash2 } from 'lucide-react'
import { queries, useApiMutation, type Track, type TrackVersion } from '../../service'
import { Button } from '../../kit/Button'
import { saveAddress } from '../../kit/download'
import { formatDate, formatDuration } from '../../kit/format'
import { TrackWaveform } from '../../playback'
import { useAnalysis } from '../../ingest'
import { notifyError } from '../notices'
import { ProxyPlayButton, Section } from './parts'
import { versionProxy } from './rules'


export function VersionsTab({ track }: { track: Track }) {
  const q = useQuery(queries.trackVersions(track.id))
  const versions = q.data ?? []
  return (
    <div className="space-y-5">
      {versions.length > 0 && <CompareCard track={track} versions={versions} />}
      <Section title="Version history">
        {q.data === undefined ? (
          q.isError ? (
            <p className="text-[13px] text-ink-3">{q.error.message || 'Couldn’t load the versions.'}</p>
          ) : (
            <p className="text-[13px] text-ink-3">Loading…</p>
          )
        ) : versions.length === 0 ? (
          <p className="text-[13px] text-ink-3">No earlier versions yet. Upload a new version and the current file is archived here.</p>
        ) : (
          <ul className="divide-y divide-line" data-testid="version-list">
            {versions.map((v) => (
              <VersionRow key={v.id} track={track} version={v} />
            ))}
          </ul>
        )}
      </Section>
    </div>
  )
}

function VersionRow({ track, version: v }: { track: Track; version: TrackVersion }) {
  const restore = useApiMutation('restoreTrackVersion')
  const { scan } = useAnalysis()
  const remove = useApiMutation('deleteTrackVersion')
  const proxy = versionProxy(track, v)
  return (
    <li className="flex items-center gap-3 py-2.5" data-testid="version-row">
      <ProxyPlayButton proxy={proxy} label="Play version" />
      <div className="min-w-0 flex-1">
        <p className="truncate text-[13.5px] font-medium text-ink">{v.label ? `Version ${v.label}` : 'Older version'}</p>
        <p className="truncate text-[12px] text-ink-3">
          {proxy.fileFormat} · {formatDuration(v.durationSeconds)} · {formatDate(v.createdAt)}
        </p>
      </div>
      {v.audioUrl && (
        <Button variant="ghost" size="sm" aria-label="Download version" title="Download version" onClick={() => void saveAddress(v.audioUrl!).catch((e) => notifyError(e, 'Download failed.'))}>
          <Download size={14} aria-hidden="true" />
        </Button>
      )}
      <Button
        size="sm"
        title="Make this the current version"
        disabled={restore.isPending}
        onClick={() =>
          restore.mutate([track.id, v.id], {
            // The restored file is measured again, like a new upload: the analysis was the other file's.
            onSuccess: (restored) => {
              if (restored?.audioUrl) scan(restored)
            },
            onError: (e) => notifyError(e, 'Could not restore the version.'),
          })
        }
      >
        <RotateCcw size={13} aria-hidden="true" /> Restore
      </Button>
      <Button
        variant="ghost"
        size="sm"
        aria-label="Delete version"
        title="Delete version"
        disabled={remove.isPending}
        onClick={() => {
          if (window.confirm('Delete this archived version permanently?')) remove.mutate([track.id, v.id], { onError: (e) => notifyError(e, 'Could not delete the version.') })
        }}
      >
        <Trash2 size={14} aria-hidden="true" />
      </Button>
    </li>
  )
}

interface CompareOption {
  key: string
  label: string
  track: Track
}

function CompareCard({ track, versions }: { track: Track; versions: readonly TrackVersion[] }) {
  const options: CompareOption[] = [
    { key: 'current', label: track.versionLabel ? `${track.versionLabel} · current` : 'Current', track },
    ...versions.map((v) => ({ key: v.id, label: v.label || 'Older version', track: versionProxy(track, v) })),
  ]
  return (
    <Section title="A/B compare">
      <div className="grid gap-4 md:grid-cols-2">
        <ComparePane name="A" options={options} initial={0} />
        <ComparePane name="B" options={options} initial={1} />
      </div>
      <p className="mt-4 text-[12.5px] text-ink-3">Comments carry the version they were left on — flip between takes here and check them off in Comments.</p>
    </Section>
  )
}

function ComparePane({ name, options, initial }: { name: string; options: readonly CompareOption[]; initial: number }) {
  const [key, setKey] = useState(options[Math.min(initial, options.length - 1)].key)
  const chosen = options.find((o) => o.key === key) ?? options[0]
  const t = chosen.track
  return (
    <div className="rounded-xl border border-line p-3" data-testid={`compare-${name}`}>
      <div className="mb-3 flex items-center gap-2">
        <span className="flex h-6 w-6 items-center justify-center rounded-md bg-raised text-[12px] font-bold text-ink">{name}</span>
        <select
          aria-label={`Version ${name}`}
          value={chosen.key}
          onChange={(e) => setKey(e.target.value)}
          className="h-8 min-w-0 flex-1 rounded-lg border border-line bg-surface px-2 text-[13px] text-ink"
        >
          {options.map((o) => (
            <option key={o.key} value={o.key}>
              {o.label}
            </option>
          ))}
        </select>
        <ProxyPlayButton proxy={t} label={`Play version ${name}`} />
      </div>
      <div className="h-10">
        <TrackWaveform track={t} bars={48} readOnly />
      </div>
      <p className="mt-2 text-[12px] text-ink-3">
        {t.fileFormat} · {formatDuration(t.durationSeconds)}
      </p>
    </div>
  )
}
