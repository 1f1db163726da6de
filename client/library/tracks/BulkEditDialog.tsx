import { useMemo, useState } from 'react'
import { TRACK_STATUSES, useApiMutation, ApiError, type Credit, type TrackStatus } from '../../service'
import { Button } from '../../kit/Button'
import { Dialog } from '../../kit/Dialog'
import { ArtistPicker } from '../pickers/ArtistPicker'
import { CreditsEditor } from '../pickers/CreditsEditor'
import { artistCandidates, creditNameCandidates } from '../credits/credits'
import { useTracks } from '../useLibrary'
import { notify } from '../notices'

const plural = (n: number) => `${n} track${n === 1 ? '' : 's'}`

/**
 * Sets artist, status and added credits on every selected track. A refused change keeps the
 * dialog and its fields and shows why.
 */
export function BulkEditDialog({ ids, onClose }: { ids: readonly string[]; onClose: () => void }) {
  const { tracks } = useTracks()
  const artists = useMemo(() => artistCandidates(tracks), [tracks])
  const names = useMemo(() => creditNameCandidates(tracks), [tracks])
  const [artist, setArtist] = useState('')
  const [status, setStatus] = useState<TrackStatus | ''>('')
  const [credits, setCredits] = useState<Credit[]>([])
  const [error, setError] = useState<string | null>(null)
  const bulk = useApiMutation('bulkUpdateTracks')
  const nothing = !artist.trim() && !status && credits.length === 0
  const n = ids.length

  const apply = () => {
    setError(null)
    bulk.mutate(
      [
        {
          ids: [...ids],
          ...(artist.trim() ? { artistName: artist.trim() } : {}),
          ...(status ? { status } : {}),
          ...(credits.length ? { addCredits: credits } : {}),
        },
      ],
      {
        onSuccess: () => {
          setArtist('')
          setStatus('')
          setCredits([])
          notify(`Updated ${plural(n)}`)
          onClose()
        },
        // The tracks change once the service has the edit; the rows say it waits.
        onQueued: () => {
          notify(`${plural(n)} will update when you reconnect`)
          onClose()
        },
        onError: (e) => setError(e instanceof ApiError ? e.message : 'Could not update the tracks.'),
      },
    )
  }

  return (
    <Dialog
      eyebrow="Bulk edit"
      title={plural(n)}
      onClose={onClose}
      width="max-w-[560px]"
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button variant="primary" onClick={apply} disabled={nothing || bulk.isPending}>
            {bulk.isPending ? 'Applying…' : `Apply to ${n}`}
          </Button>
        </>
      }
    >
      <div className="space-y-5">
        <label className="block">
          <span className="mb-1.5 block text-[12.5px] text-ink-2">Set artist (leave blank to keep)</span>
          <ArtistPicker value={artist} onChange={setArtist} candidates={artists} label="Set artist" />
        </label>
        <label className="block">
          <span className="mb-1.5 block text-[12.5px] text-ink-2">Set status</span>
          <select
            aria-label="Set status"
            value={status}
            onChange={(e) => setStatus(e.target.value as TrackStatus | '')}
            className="h-9 w-full rounded-lg border border-line bg-surface px-2.5 text-[13px] text-ink"
          >
            <option value="">- keep -</option>
            {TRACK_STATUSES.map((s) => (
              <option key={s} value={s}>
                {s}
              </option>
            ))}
          </select>
        </label>
        <div>
          <span className="mb-1.5 block text-[12.5px] text-ink-2">Add credits to all selected</span>
          <CreditsEditor credits={credits} onChange={setCredits} names={names} />
        </div>
        {error && (
          <p role="alert" className="rounded-lg bg-bad/10 px-3 py-2 text-[12.5px] text-bad">
            {error}
          </p>
        )}
      </div>
    </Dialog>
  )
}
