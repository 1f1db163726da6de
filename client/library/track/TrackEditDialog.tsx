import { useEffect, useMemo, useRef, useState } from 'react'
import { useQuery } from '@tanstack/react-query'
import { queries, useChange, type Track, type TrackStatus } from '../../service'
import { Button } from '../../kit/Button'
import { Dialog } from '../../kit/Dialog'
import { trackEditDialog } from '../../kit/openStore'
import { useStore } from '../../kit/useStore'
import { artistCandidates } from '../credits/credits'
import { ArtistPicker } from '../pickers/ArtistPicker'
import { fieldClass } from '../pickers/Suggestions'
import { useTracks } from '../useLibrary'
import { STATUS_LABELS, STATUSES } from './rules'

/** Mounted once by the library: the edit dialog the track page and the rows' menu open. */
export function TrackEditDialogHost() {
  const trackId = useStore(trackEditDialog, (s) => (s.open ? (s.payload?.trackId ?? null) : null))
  if (!trackId) return null
  // A fresh dialog per opening: its fields are filled from the track each time.
  return <TrackEditLoader key={trackId} trackId={trackId} onClose={() => trackEditDialog.hide()} />
}

function TrackEditLoader({ trackId, onClose }: { trackId: string; onClose: () => void }) {
  const library = useQuery(queries.tracks()).data
  const q = useQuery(queries.track(trackId))
  const track = q.data ?? library?.find((t) => t.id === trackId)
  if (!track) return null
  return <TrackEditDialog track={track} onClose={onClose} />
}

export function TrackEditDialog({ track, onClose }: { track: Track; onClose: () => void }) {
  const { tracks } = useTracks()
  const candidates = useMemo(() => artistCandidates(tracks), [tracks])
  const [title, setTitle] = useState(track.title)
  const [artist, setArtist] = useState(track.artistName)
  const [status, setStatus] = useState<TrackStatus>(track.status)
  const [version, setVersion] = useState(track.versionLabel ?? '')
  const [explicit, setExplicit] = useState(track.isExplicit)
  const [error, setError] = useState<string | null>(null)
  const titleField = useRef<HTMLInputElement>(null)
  const update = useChange('updateTrack')
  // Cancelled while saving: the answer must not close a dialog opened since.
  const open = useRef(true)
  useEffect(() => () => void (open.current = false), [])

  // Answered or waiting for the connection, the dialog is done: a waiting edit shows as
  // such on the track until the service has it.
  const save = () => {
    if (update.sending) return
    setError(null)
    update
      .send([
        track.id,
        {
          title: title.trim() || track.title,
          artistName: artist.trim() || 'Unknown',
          status,
          versionLabel: version.trim() || null,
          isExplicit: explicit,
        },
      ], { label: `Details of “${track.title}”` })
      .then(
        () => open.current && onClose(),
        (e: Error) => open.current && setError(e.message || 'Could not save the track.'),
      )
  }
  const enterSaves = (e: React.KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault()
      save()
    }
  }

  return (
    <Dialog
      eyebrow="Edit"
      title="Track details"
      onClose={onClose}
      initialFocus={titleField}
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button variant="primary" onClick={save} disabled={update.sending}>
            {update.sending ? 'Saving…' : 'Save changes'}
          </Button>
        </>
      }
    >
      <div className="space-y-4">
        <label className="block">
          <span className="mb-1.5 block text-[12.5px] text-ink-2">Title</span>
          <input ref={titleField} value={title} placeholder="Track title" onChange={(e) => setTitle(e.target.value)} onKeyDown={enterSaves} className={fieldClass} />
        </label>
        <div>
          <span className="mb-1.5 block text-[12.5px] text-ink-2">Artist</span>
          <ArtistPicker value={artist} onChange={setArtist} candidates={candidates} />
        </div>
        <div className="grid grid-cols-2 gap-3">
          <label className="block">
            <span className="mb-1.5 block text-[12.5px] text-ink-2">Status</span>
            <select value={status} onChange={(e) => setStatus(e.target.value as TrackStatus)} className="h-9 w-full rounded-lg border border-line bg-surface px-2.5 text-[13px] text-ink">
              {STATUSES.map((s) => (
                <option key={s} value={s}>
                  {STATUS_LABELS[s]}
                </option>
              ))}
            </select>
          </label>
          <label className="block">
            <span className="mb-1.5 block text-[12.5px] text-ink-2">Version</span>
            <input value={version} placeholder="3.0" onChange={(e) => setVersion(e.target.value)} onKeyDown={enterSaves} className={fieldClass} />
          </label>
        </div>
        <label className="flex items-center gap-2 text-[13px] text-ink">
          <input type="checkbox" checked={explicit} onChange={(e) => setExplicit(e.target.checked)} />
          Explicit
        </label>
        {error && (
          <p role="alert" className="rounded-lg bg-bad/10 px-3 py-2 text-[12.5px] text-bad">
            {error}
          </p>
        )}
      </div>
    </Dialog>
  )
}
