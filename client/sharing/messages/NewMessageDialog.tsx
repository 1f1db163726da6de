import { useMemo, useRef, useState } from 'react'
import { useQuery } from '@tanstack/react-query'
import { FileText, ListMusic, Music, Paperclip, X } from 'lucide-react'
import { ApiError, queries, runApiMutation, type Track, type Vaelo } from '../../service'
import { Artwork, swatchGradient } from '../../kit/Artwork'
import { Button } from '../../kit/Button'
import { Dialog } from '../../kit/Dialog'
import { OptionGroup } from '../../kit/OptionGroup'
import { Switch } from '../../kit/Switch'
import { countOf, formatSize } from '../../kit/format'
import type { MessageDialogPayload } from '../../kit/openStore'
import { createdGroup, dialogTitle, isGroupMode, planSend, sendButton, type CreatedGroup, type Draft } from './draft'
import { accessExpiresAt, LISTENING_WINDOWS, newPendingSong, type ListeningWindow, type PendingSong } from './listening'
import { RecipientInput } from './RecipientInput'

const PICKER_LIMIT = 40
const NO_TRACKS: Track[] = []
const NO_VAELOS: Vaelo[] = []
const field = 'rounded-lg border border-line bg-surface text-ink outline-none focus:border-accent'

function SongPicker({ attached, onPick }: { attached: ReadonlySet<string>; onPick: (t: Track) => void }) {
  const tracks = useQuery(queries.tracks()).data ?? NO_TRACKS
  const [search, setSearch] = useState('')
  const shown = useMemo(() => {
    const needle = search.trim().toLowerCase()
    const out: Track[] = []
    for (const t of tracks) {
      if (attached.has(t.id)) continue
      if (needle && !`${t.title} ${t.artistName}`.toLowerCase().includes(needle)) continue
      out.push(t)
      if (out.length === PICKER_LIMIT) break
    }
    return out
  }, [tracks, search, attached])
  return (
    <div className="mt-3 rounded-xl border border-line bg-surface p-2">
      <input autoFocus aria-label="Search your library" placeholder="Search your library…" value={search} onChange={(e) => setSearch(e.target.value)} className={`h-8 w-full px-2.5 text-[13px] ${field}`} />
      <ul className="mt-1.5 max-h-[220px] overflow-y-auto" aria-label="Your tracks">
        {shown.length === 0 && <li className="px-2 py-3 text-[12.5px] text-ink-3">No tracks.</li>}
        {shown.map((t) => (
          <li key={t.id}>
            <button type="button" onClick={() => onPick(t)} className="flex w-full items-center gap-2.5 rounded-lg px-2 py-1.5 text-left hover:bg-hover">
              <Artwork colors={t.artwork} url={t.artworkUrl} size={28} />
              <span className="min-w-0 flex-1 truncate text-[13px] text-ink">{t.title}</span>
              <span className="max-w-[40%] truncate text-[12px] text-ink-3">{t.artistName}</span>
            </button>
          </li>
        ))}
      </ul>
    </div>
  )
}

function VaeloPicker({ attached, onPick }: { attached: ReadonlySet<string>; onPick: (v: Vaelo) => void }) {
  const vaelos = useQuery(queries.vaelos()).data ?? NO_VAELOS
  const shown = useMemo(() => vaelos.filter((v) => !v.isSmart && !attached.has(v.id)).slice(0, PICKER_LIMIT), [vaelos, attached])
  return (
    <ul className="mt-3 max-h-[220px] overflow-y-auto rounded-xl border border-line bg-surface p-2" aria-label="Your vaelos">
      {shown.length === 0 && <li className="px-2 py-3 text-[12.5px] text-ink-3">No vaelos.</li>}
      {shown.map((v) => (
        <li key={v.id}>
          <button type="button" onClick={() => onPick(v)} className="flex w-full items-center gap-2.5 rounded-lg px-2 py-1.5 text-left hover:bg-hover">
            <span className="h-7 w-7 shrink-0 rounded-md" style={{ background: swatchGradient(v.cover) }} aria-hidden="true" />
            <span className="min-w-0 flex-1 truncate text-[13px] text-ink">{v.name}</span>
            <span className="text-[12px] text-ink-3">{countOf(v.trackIds.length, 'track')}</span>
          </button>
        </li>
      ))}
    </ul>
  )
}

function RemoveButton({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button type="button" aria-label={label} title={label} onClick={onClick} className="flex h-7 w-7 shrink-0 items-center justify-center rounded-md text-ink-3 hover:bg-hover hover:text-ink">
      <X size={14} aria-hidden="true" />
    </button>
  )
}

function SongCard({ song, onChange, onRemove }: { song: PendingSong; onChange: (s: PendingSong) => void; onRemove: () => void }) {
  return (
    <div className="rounded-xl border border-line bg-surface p-3" data-testid="pending-song">
      <div className="flex items-center gap-3">
        <Artwork colors={song.track.artwork} url={song.track.artworkUrl} size={36} />
        <div className="min-w-0 flex-1">
          <p className="truncate text-[13px] font-medium text-ink">{song.track.title}</p>
          <p className="truncate text-[12px] text-ink-3">{song.track.artistName}</p>
        </div>
        <RemoveButton label="Remove song" onClick={onRemove} />
      </div>
      <p className="mt-2.5 mb-1.5 text-[12px] text-ink-3">Access</p>
      <OptionGroup<ListeningWindow> label="Access" options={LISTENING_WINDOWS} value={song.window} onChange={(window) => onChange({ ...song, window })} />
      {song.window === 'custom' && (
        <input type="datetime-local" aria-label="Access ends" value={song.customAt} onChange={(e) => onChange({ ...song, customAt: e.target.value })} className={`mt-2 h-8 px-2 text-[13px] ${field}`} />
      )}
      <Switch className="mt-3" checked={song.allowReshare} onChange={(allowReshare) => onChange({ ...song, allowReshare })} label={<>Allow recipient to forward <span className="text-ink-3">(unlocks share link)</span></>} />
    </div>
  )
}

/** A message to members, a new group, or an addition to an open conversation. */
export function NewMessageDialog({ payload, onClose }: { payload: MessageDialogPayload; onClose: () => void }) {
  const libraryTracks = useQuery(queries.tracks()).data
  const [chips, setChips] = useState<string[]>([])
  const [typed, setTyped] = useState('')
  const [groupName, setGroupName] = useState('')
  const [text, setText] = useState('')
  const [songs, setSongs] = useState<PendingSong[]>(() => {
    const p = payload.presetSong
    if (!p) return []
    const known = libraryTracks?.find((t) => t.id === p.id)
    return [newPendingSong(known ?? { id: p.id, title: p.title, artistName: p.artistName ?? '' })]
  })
  const [vaelos, setVaelos] = useState<Vaelo[]>([])
  const [files, setFiles] = useState<File[]>([])
  const [picker, setPicker] = useState<'song' | 'vaelo' | null>(null)
  const [error, setError] = useState<string | null>(null)
  const [running, setRunning] = useState(false)
  // A group made by a press whose message was refused: the next press sends into it.
  const created = useRef<CreatedGroup | null>(null)
  const fileInput = useRef<HTMLInputElement>(null)
  const textArea = useRef<HTMLTextAreaElement>(null)

  const draft: Draft = {
    conversationId: payload.conversationId,
    fixedRecipient: payload.fixedRecipient,
    chips,
    typed,
    text,
    songs: songs.length,
    vaelos: vaelos.length,
    files: files.length,
  }
  const group = isGroupMode(draft)
  const button = sendButton(draft, running)
  const attachedSongs = useMemo(() => new Set(songs.map((s) => s.track.id)), [songs])
  const attachedVaelos = useMemo(() => new Set(vaelos.map((v) => v.id)), [vaelos])

  const send = async () => {
    if (!button.enabled) return
    setError(null)
    const plan = planSend(draft, groupName, created.current)
    if ('error' in plan) {
      setError(plan.error)
      return
    }
    setRunning(true)
    try {
      let conversationId = plan.conversationId
      if (plan.createGroup) {
        const answer = await runApiMutation('createGroup', [plan.createGroup])
        created.current = createdGroup(answer.id, plan.createGroup.usernames)
        conversationId = answer.id
      }
      if (plan.send) {
        // Listening windows start when the message leaves, not when the song was attached.
        const now = new Date()
        const sent = await runApiMutation('sendMessage', [
          {
            toUsername: conversationId ? null : plan.toUsername,
            conversationId: conversationId ?? null,
            body: text.trim() || null,
            replyTrackId: payload.replyTrack?.id ?? null,
            replyToId: null,
            songs: songs.map((s) => ({ trackId: s.track.id, accessExpiresAt: accessExpiresAt(s, now), allowReshare: s.allowReshare })),
            vaelos: vaelos.map((v) => ({ vaeloId: v.id })),
          },
          files,
        ])
        conversationId = sent.conversationId
      }
      setRunning(false)
      payload.onSent?.(conversationId ?? '')
      onClose()
    } catch (e) {
      setRunning(false)
      setError(e instanceof ApiError ? e.message : 'Could not send.')
    }
  }

  return (
    <Dialog
      title={dialogTitle(draft)}
      onClose={onClose}
      width="max-w-[560px]"
      initialFocus={payload.conversationId || payload.fixedRecipient ? textArea : undefined}
      footer={
        <>
          <Button size="sm" variant="ghost" aria-expanded={picker === 'song'} onClick={() => setPicker((p) => (p === 'song' ? null : 'song'))}>
            <Music size={14} aria-hidden="true" /> Song
          </Button>
          <Button size="sm" variant="ghost" aria-expanded={picker === 'vaelo'} onClick={() => setPicker((p) => (p === 'vaelo' ? null : 'vaelo'))}>
            <ListMusic size={14} aria-hidden="true" /> Vaelo
          </Button>
          <Button size="sm" variant="ghost" onClick={() => fileInput.current?.click()}>
            <Paperclip size={14} aria-hidden="true" /> File
          </Button>
          <input
            ref={fileInput}
            type="file"
            multiple
            hidden
            aria-label="Attach files"
            onChange={(e) => {
              const picked = Array.from(e.target.files ?? [])
              e.target.value = ''
              if (picked.length) setFiles((f) => [...f, ...picked])
            }}
          />
          <Button variant="primary" className="ml-auto" disabled={!button.enabled} onClick={() => void send()}>
            {button.label}
          </Button>
        </>
      }
    >
      {!payload.conversationId && (
        <div className="mb-3">
          <p className="mb-1.5 text-[12px] font-medium text-ink-3">To{group && ' · group'}</p>
          {payload.fixedRecipient ? (
            <p className="text-[13.5px] text-ink">@{payload.fixedRecipient}</p>
          ) : (
            <div className={`flex flex-wrap items-center gap-1.5 px-2 py-1 ${field} focus-within:border-accent`}>
              {chips.map((c) => (
                <span key={c} className="flex items-center gap-0.5 rounded-full bg-accent-soft py-0.5 pr-0.5 pl-2.5 text-[12.5px] text-ink">
                  @{c}
                  <button type="button" aria-label={`Remove ${c}`} onClick={() => setChips((list) => list.filter((x) => x !== c))} className="flex h-5 w-5 items-center justify-center rounded-full text-ink-3 hover:bg-hover hover:text-ink">
                    <X size={12} aria-hidden="true" />
                  </button>
                </span>
              ))}
              <RecipientInput value={typed} onChange={setTyped} chosen={chips} onAdd={(name) => setChips((list) => [...list, name])} />
            </div>
          )}
          {!payload.fixedRecipient && chips.length > 0 && (
            <input aria-label="Group name (optional)" placeholder="Group name (optional)" value={groupName} onChange={(e) => setGroupName(e.target.value)} className={`mt-2 h-9 w-full px-3 text-[13.5px] ${field}`} />
          )}
        </div>
      )}
      {payload.replyTrack && <p className="mb-2 text-[12.5px] text-ink-3">replying to: {payload.replyTrack.title}</p>}
      <textarea ref={textArea} aria-label="Message" placeholder="Write a message…" rows={4} value={text} onChange={(e) => setText(e.target.value)} className={`w-full resize-y px-3 py-2 text-[13.5px] ${field}`} />
      {(songs.length > 0 || vaelos.length > 0 || files.length > 0) && (
        <div className="mt-3 flex flex-col gap-2">
          {songs.map((s, i) => (
            <SongCard key={s.track.id} song={s} onChange={(next) => setSongs((list) => list.map((x, j) => (j === i ? next : x)))} onRemove={() => setSongs((list) => list.filter((_, j) => j !== i))} />
          ))}
          {vaelos.map((v) => (
            <div key={v.id} className="flex items-center gap-3 rounded-xl border border-line bg-surface p-2.5">
              <span className="h-8 w-8 shrink-0 rounded-md" style={{ background: swatchGradient(v.cover) }} aria-hidden="true" />
              <div className="min-w-0 flex-1">
                <p className="truncate text-[13px] font-medium text-ink">{v.name}</p>
                <p className="text-[12px] text-ink-3">Vaelo · {countOf(v.trackIds.length, 'track')}</p>
              </div>
              <RemoveButton label="Remove vaelo" onClick={() => setVaelos((list) => list.filter((x) => x.id !== v.id))} />
            </div>
          ))}
          {files.map((f, i) => (
            <div key={`${f.name}-${i}`} className="flex items-center gap-3 rounded-xl border border-line bg-surface p-2.5">
              <FileText size={16} className="shrink-0 text-ink-3" aria-hidden="true" />
              <p className="min-w-0 flex-1 truncate text-[13px] text-ink">{f.name}</p>
              <span className="text-[12px] text-ink-3">{formatSize(f.size)}</span>
              <RemoveButton label="Remove file" onClick={() => setFiles((list) => list.filter((_, j) => j !== i))} />
            </div>
          ))}
        </div>
      )}
      {picker === 'song' && (
        <SongPicker
          attached={attachedSongs}
          onPick={(t) => {
            setSongs((list) => [...list, newPendingSong(t)])
            setPicker(null)
          }}
        />
      )}
      {picker === 'vaelo' && (
        <VaeloPicker
          attached={attachedVaelos}
          onPick={(v) => {
            setVaelos((list) => [...list, v])
            setPicker(null)
          }}
        />
      )}
      {error && (
        <p role="alert" className="mt-3 text-[12.5px] text-bad">
          {error}
        </p>
      )}
    </Dialog>
  )
}
