import { useRef, useState } from 'react'
import { useQuery } from '@tanstack/react-query'
import { Download, Trash2, Upload } from 'lucide-react'
import { applyCacheEffect, queries, useApiMutation, type Alternate, type Track, type TrackLoudness } from '../../service'
import { Button } from '../../kit/Button'
import { saveAddress } from '../../kit/download'
import { formatDuration } from '../../kit/format'
import { uploadAlternate } from '../../ingest'
import { notifyError } from '../notices'
import { deliveryNotes, TARGET_CHOICES, targetOf } from './loudness'
import { ProxyPlayButton, Section } from './parts'
import { ALTERNATE_KINDS, alternateProxy, kindLabel } from './rules'

const DELIVERABLE_ACCEPT = '.wav,.mp3,.aiff,.aif,.flac,.m4a,.zip,audio/*'

/** How the master's loudness sits against the member's delivery target: information, never a warning. */
function LoudnessReadiness({ loudness }: { loudness: TrackLoudness }) {
  const user = useQuery(queries.me()).data
  const save = useApiMutation('updateProfile')
  const target = targetOf(user?.settings)
  const { onTarget, lines } = deliveryNotes(loudness, target)
  const choose = (lufs: number) => {
    if (user) save.mutate([{ settings: { ...user.settings, loudnessTargetLufs: lufs } }], { onError: () => {} })
  }
  return (
    <div className="mb-4 rounded-lg border border-line bg-canvas p-3" data-testid="loudness-readiness">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <p className="text-[13px] font-medium text-ink">{onTarget ? 'Loudness fits your delivery target' : 'Loudness against your delivery target'}</p>
        <select
          aria-label="Delivery target"
          value={target.integratedLufs}
          onChange={(e) => choose(Number(e.target.value))}
          className="h-8 rounded-lg border border-line bg-surface px-2 text-[12.5px] text-ink"
        >
          {TARGET_CHOICES.some(([v]) => v === target.integratedLufs) ? null : (
            <option value={target.integratedLufs}>{target.integratedLufs} LUFS</option>
          )}
          {TARGET_CHOICES.map(([v, label]) => (
            <option key={v} value={v}>
              {label}
            </option>
          ))}
        </select>
      </div>
      {lines.map((line) => (
        <p key={line} className="mt-1.5 text-[12.5px] text-ink-2">
          {line}
        </p>
      ))}
    </div>
  )
}

export function DeliverablesTab({ track }: { track: Track }) {
  const alternates = track.alternates ?? []
  const [kind, setKind] = useState('instrumental')
  const [uploading, setUploading] = useState(false)
  const input = useRef<HTMLInputElement>(null)

  const upload = async (file: File) => {
    setUploading(true)
    try {
      await uploadAlternate(track.id, file, { kind })
      applyCacheEffect('alternateUpload', [track.id])
    } catch (error) {
      notifyError(error, 'Alternate upload failed.')
    } finally {
      setUploading(false)
    }
  }

  return (
    <Section title="Deliverables" kicker="Alternates & stems">
      {track.analysis?.loudness && <LoudnessReadiness loudness={track.analysis.loudness} />}
      {alternates.length === 0 ? (
        <p className="mb-4 text-[13px] text-ink-3">Link instrumentals, TV mixes, clean edits, a cappellas or stems for delivery.</p>
      ) : (
        <ul className="mb-4 divide-y divide-line" data-testid="deliverables">
          {alternates.map((a) => (
            <AlternateRow key={a.id} track={track} alternate={a} />
          ))}
        </ul>
      )}
      <div className="flex flex-wrap items-center gap-2">
        <select
          aria-label="Deliverable kind"
          value={kind}
          onChange={(e) => setKind(e.target.value)}
          className="h-9 rounded-lg border border-line bg-surface px-2 text-[13px] text-ink"
        >
          {ALTERNATE_KINDS.map(([k, label]) => (
            <option key={k} value={k}>
              {label}
            </option>
          ))}
        </select>
        <Button disabled={uploading} onClick={() => input.current?.click()}>
          <Upload size={14} aria-hidden="true" /> {uploading ? 'Uploading…' : 'Add deliverable'}
        </Button>
        <input
          ref={input}
          type="file"
          hidden
          accept={DELIVERABLE_ACCEPT}
          data-testid="deliverable-file"
          onChange={(e) => {
            const file = e.target.files?.[0]
            e.target.value = ''
            if (file) void upload(file)
          }}
        />
      </div>
    </Section>
  )
}

function AlternateRow({ track, alternate: a }: { track: Track; alternate: Alternate }) {
  const remove = useApiMutation('deleteAlternate')
  const proxy = alternateProxy(track, a)
  const line = [kindLabel(a.kind), a.fileFormat].filter(Boolean).join(' · ') + (a.durationSeconds ? ` · ${formatDuration(a.durationSeconds)}` : '')
  return (
    <li className="flex items-center gap-3 py-2.5" data-testid="deliverable-row">
      <ProxyPlayButton proxy={proxy} label="Play alternate" disabled={!a.audioUrl} />
      <div className="min-w-0 flex-1">
        <p className="truncate text-[13.5px] font-medium text-ink">{a.label || kindLabel(a.kind)}</p>
        <p className="truncate text-[12px] text-ink-3">{line}</p>
      </div>
      {a.downloadUrl && (
        <Button variant="ghost" size="sm" aria-label="Download alternate" title="Download alternate" onClick={() => void saveAddress(a.downloadUrl!).catch((e) => notifyError(e, 'Download failed.'))}>
          <Download size={14} aria-hidden="true" />
        </Button>
      )}
      <Button
        variant="ghost"
        size="sm"
        aria-label="Delete alternate"
        title="Delete alternate"
        disabled={remove.isPending}
        onClick={() => remove.mutate([track.id, a.id], { onError: (e) => notifyError(e, 'Could not delete the deliverable.') })}
      >
        <Trash2 size={14} aria-hidden="true" />
      </Button>
    </li>
  )
}
