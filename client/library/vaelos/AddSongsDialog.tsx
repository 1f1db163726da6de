import { useMemo, useRef, useState } from 'react'
import { Check } from 'lucide-react'
import { ApiError, type Vaelo } from '../../service'
import { Artwork } from '../../kit/Artwork'
import { Button } from '../../kit/Button'
import { Chip } from '../../kit/Chip'
import { Dialog } from '../../kit/Dialog'
import { cx } from '../../kit/cx'
import { toggleIn } from '../filter/filter'
import { useTags, useTracks } from '../useLibrary'
import { notify } from '../notices'
import { editVaeloTracks } from './writer'
import { uploadIntoVaelo, UploadRows, useVaeloUploads } from './vaeloUploads'
import { AUDIO_PICKER_ACCEPT } from '../../ingest'

/**
 * Picks library tracks that are not in the vaelo yet and adds them. A refusal (a smart vaelo
 * fills itself) keeps the dialog open with the service's words.
 */
export function AddSongsDialog({ vaelo, onClose }: { vaelo: Vaelo; onClose: () => void }) {
  const { tracks } = useTracks()
  const { byId: tagsById } = useTags()
  const [query, setQuery] = useState('')
  const [chosenTags, setChosenTags] = useState<string[]>([])
  const [picked, setPicked] = useState<string[]>([])
  const [sending, setSending] = useState(false)
  const [error, setError] = useState<string | null>(null)
  const search = useRef<HTMLInputElement>(null)
  const picker = useRef<HTMLInputElement>(null)
  const uploads = useVaeloUploads(vaelo.id)

  const outside = useMemo(() => {
    const inVaelo = new Set(vaelo.trackIds)
    return tracks.filter((t) => !inVaelo.has(t.id))
  }, [tracks, vaelo.trackIds])
  const tagChoices = useMemo(() => {
    const ids = new Set(outside.flatMap((t) => t.tagIds ?? []))
    return [...ids].filter((id) => tagsById.has(id)).map((id) => tagsById.get(id)!)
  }, [outside, tagsById])
  const needle = query.trim().toLowerCase()
  const candidates = outside.filter(
    (t) =>
      (!needle || t.title.toLowerCase().includes(needle) || (t.artistName ?? '').toLowerCase().includes(needle)) &&
      chosenTags.every((id) => t.tagIds?.includes(id)),
  )

  const add = async () => {
    setSending(true)
    setError(null)
    try {
      const songs = `${picked.length} song${picked.length === 1 ? '' : 's'}`
      const outcome = await editVaeloTracks(vaelo, { add: picked })
      notify(outcome.queued ? `${songs} will be added to ${vaelo.name} when you reconnect` : `Added ${songs} to ${vaelo.name}`)
      setPicked([])
      onClose()
    } catch (e) {
      setError(e instanceof ApiError || e instanceof Error ? e.message : 'Could not add the songs.')
    } finally {
      setSending(false)
    }
  }

  const n = picked.length
  return (
    <Dialog
      eyebrow={vaelo.kind === 'project' ? 'Add to project' : 'Add to vaelo'}
      title={vaelo.name}
      onClose={onClose}
      initialFocus={search}
      width="max-w-[560px]"
      footer={
        <>
          <Button onClick={() => picker.current?.click()}>Upload</Button>
          <input
            ref={picker}
            type="file"
            multiple
            hidden
            accept={AUDIO_PICKER_ACCEPT}
            onChange={(e) => {
              const files = [...(e.target.files ?? [])]
              e.target.value = ''
              if (files.length) void uploadIntoVaelo(vaelo.id, vaelo.name, files)
            }}
          />
          <span className="flex-1" />
          <Button variant="primary" disabled={n === 0 || sending} onClick={add}>
            {sending ? 'Adding…' : `Add ${n} song${n === 1 ? '' : 's'}`}
          </Button>
        </>
      }
    >
      <input
        ref={search}
        aria-label="Search songs"
        placeholder="Search songs…"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        className="mb-3 h-9 w-full rounded-lg border border-line bg-surface px-3 text-[13px] text-ink outline-none focus:border-accent"
      />
      {tagChoices.length > 0 && (
        <div className="mb-3 flex flex-wrap gap-1.5">
          {tagChoices.map((t) => (
            <Chip key={t.id} color={t.color} active={chosenTags.includes(t.id)} onClick={() => setChosenTags((c) => toggleIn(c, t.id))}>
              {t.name}
            </Chip>
          ))}
        </div>
      )}
      {candidates.length === 0 ? (
        <p className="py-6 text-center text-[13px] text-ink-3">No matching songs</p>
      ) : (
        <ul className="max-h-[46vh] space-y-0.5 overflow-y-auto">
          {candidates.slice(0, 500).map((t) => {
            const on = picked.includes(t.id)
            return (
              <li key={t.id}>
                <button
                  type="button"
                  aria-pressed={on}
                  onClick={() => setPicked((p) => toggleIn(p, t.id))}
                  className="flex w-full items-center gap-3 rounded-lg px-2 py-1.5 text-left hover:bg-hover"
                >
                  <Artwork colors={t.artwork} url={t.artworkUrl} size={36} />
                  <span className="min-w-0 flex-1">
                    <span className="block truncate text-[13px] text-ink">{t.title}</span>
                    <span className="block truncate text-[12px] text-ink-3">{t.artistName}</span>
                  </span>
                  <span className={cx('flex h-5 w-5 items-center justify-center rounded-full border', on ? 'border-accent bg-accent text-accent-ink' : 'border-line-strong')}>
                    {on && <Check size={12} />}
                  </span>
                </button>
              </li>
            )
          })}
        </ul>
      )}
      {uploads.length > 0 && (
        <div className="mt-3">
          <UploadRows items={uploads} />
        </div>
      )}
      {error && (
        <p role="alert" className="mt-3 rounded-lg bg-bad/10 px-3 py-2 text-[12.5px] text-bad">
          {error}
        </p>
      )}
    </Dialog>
  )
}
