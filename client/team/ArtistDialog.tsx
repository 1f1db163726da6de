import { useEffect, useRef, useState } from 'react'
import { ImagePlus, Plus, X } from 'lucide-react'
import { applyCacheEffect, runApiMutation, type Artist } from '../service'
import { Avatar } from '../kit/Avatar'
import { Button } from '../kit/Button'
import { Dialog } from '../kit/Dialog'
import { accountInitials } from '../kit/initials'
import { uploadArtistImage } from '../ingest'
import { notify, notifyError } from '../library/notices'
import { Field, TextArea } from './fields'
import { linksToSend, type LinkRow } from './links'

export const ARTIST_COLOR = '#3a4a5e'

/** Adds an artist to the roster, or edits one: name, bio, links and picture. */
export function ArtistDialog({ artist, onClose, onSaved }: { artist?: Artist; onClose: () => void; onSaved?: (a: Artist) => void }) {
  const [name, setName] = useState(artist?.name ?? '')
  const [bio, setBio] = useState(artist?.bio ?? '')
  const [rows, setRows] = useState<LinkRow[]>(() => (artist?.links?.length ? artist.links.map((l) => ({ ...l })) : [{ label: '', url: '' }]))
  const [picture, setPicture] = useState<File | null>(null)
  const [preview, setPreview] = useState<string | null>(null)
  const [error, setError] = useState<string | null>(null)
  const [saving, setSaving] = useState(false)
  const input = useRef<HTMLInputElement>(null)
  useEffect(() => {
    if (!picture) return
    const url = URL.createObjectURL(picture)
    setPreview(url)
    return () => URL.revokeObjectURL(url)
  }, [picture])

  const save = async () => {
    if (!name.trim() || saving) return
    const links = linksToSend(rows)
    if ('error' in links) return setError(links.error)
    setError(null)
    setSaving(true)
    try {
      const body = { name: name.trim(), bio: bio.trim() || null, links: links.links }
      let saved = artist ? await runApiMutation('updateArtist', [artist.id, body]) : await runApiMutation('createArtist', [body])
      if (picture) {
        try {
          await uploadArtistImage(saved.id, picture)
          applyCacheEffect('artistImageUpload', [saved.id])
          saved = { ...saved, imageUrl: preview }
        } catch (e) {
          notifyError(e, 'The picture couldn’t be uploaded; the rest was saved.')
        }
      }
      notify(artist ? 'Artist saved' : `${saved.name} was added to your roster`)
      onSaved?.(saved)
      onClose()
    } catch (e) {
      setError(e instanceof Error ? e.message : 'Couldn’t save the artist.')
    } finally {
      setSaving(false)
    }
  }

  return (
    <Dialog
      onClose={onClose}
      canClose={() => !saving}
      eyebrow="Roster"
      title={artist ? `Edit ${artist.name}` : 'Add artist'}
      width="max-w-[560px]"
      footer={
        <>
          <Button variant="ghost" onClick={onClose} disabled={saving}>Cancel</Button>
          <Button variant="primary" disabled={!name.trim() || saving} onClick={() => void save()}>
            {saving ? 'Saving…' : artist ? 'Save' : 'Add artist'}
          </Button>
        </>
      }
    >
      <div className="space-y-4">
        <div className="flex items-center gap-4">
          <Avatar color={ARTIST_COLOR} initials={accountInitials(name || 'Artist', 'vaelo')} imageUrl={preview ?? artist?.imageUrl} size={72} />
          <div>
            <Button size="sm" onClick={() => input.current?.click()}>
              <ImagePlus size={14} aria-hidden="true" />
              {preview || artist?.imageUrl ? 'Change picture' : 'Add picture'}
            </Button>
            <p className="mt-1.5 text-[12px] text-ink-3">JPEG, PNG or WebP</p>
            <input
              ref={input}
              type="file"
              accept="image/jpeg,image/png,image/webp"
              className="hidden"
              aria-label="Artist picture"
              onChange={(e) => {
                const file = e.target.files?.[0]
                if (file) setPicture(file)
                e.target.value = ''
              }}
            />
          </div>
        </div>
        <Field label="Name" value={name} onChange={setName} maxLength={200} autoFocus />
        <TextArea label="Bio" value={bio} onChange={setBio} maxLength={10000} placeholder="A few lines for pitches and press" />
        <div>
          <span className="mb-1.5 block text-[12.5px] font-medium text-ink-2">Links</span>
          <div className="space-y-2">
            {rows.map((row, i) => (
              <div key={i} className="flex gap-2">
                <input
                  aria-label={`Link ${i + 1} label`}
                  placeholder="Label"
                  value={row.label}
                  maxLength={100}
                  onChange={(e) => setRows(rows.map((r, j) => (j === i ? { ...r, label: e.target.value } : r)))}
                  className="h-9 w-32 rounded-lg border border-line bg-surface px-3 text-[13px] text-ink outline-none focus:border-accent"
                />
                <input
                  aria-label={`Link ${i + 1} address`}
                  placeholder="https://"
                  value={row.url}
                  maxLength={2000}
                  onChange={(e) => setRows(rows.map((r, j) => (j === i ? { ...r, url: e.target.value } : r)))}
                  className="h-9 min-w-0 flex-1 rounded-lg border border-line bg-surface px-3 text-[13px] text-ink outline-none focus:border-accent"
                />
                <Button size="sm" variant="ghost" className="h-9" aria-label={`Remove link ${i + 1}`} onClick={() => setRows(rows.filter((_, j) => j !== i))}>
                  <X size={14} aria-hidden="true" />
                </Button>
              </div>
            ))}
          </div>
          {rows.length < 50 && (
            <Button size="sm" variant="ghost" className="mt-2" onClick={() => setRows([...rows, { label: '', url: '' }])}>
              <Plus size={13} aria-hidden="true" />
              Add link
            </Button>
          )}
        </div>
        {error && (
          <p role="alert" className="text-[12.5px] text-bad">
            {error}
          </p>
        )}
      </div>
    </Dialog>
  )
}
