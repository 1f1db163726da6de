import { useEffect, useMemo, useState } from 'react'
import { Check, Download, Mail, Pause, Play, Trash2 } from 'lucide-react'
import { queries, useApiMutation, type InboxSubmission } from '../service'
import { Button } from '../kit/Button'
import { Chip } from '../kit/Chip'
import { EmptyState } from '../kit/EmptyState'
import { Loaded } from '../kit/Loaded'
import { useShell } from '../kit/ShellContext'
import { formatDate, formatDuration } from '../kit/format'
import { openExternal } from '../kit/openExternal'
import { pathFor } from '../kit/routes'
import { notify, notifyError } from '../library/notices'
import { currentOf, playerStore, TrackWaveform, usePlayer } from '../playback'
import { PageTitle } from '../sharing/shares/PageTitle'
import { ConfirmDialog } from './ConfirmDialog'
import { InboxLink } from './InboxesPage'
import { markHeard, useHeard } from './heard'
import { fileFacts, isUnheard, mailtoOf, shownSubmissions, submissionIdOf, submissionTrack } from './rules'

// Lengths measured from the files' own headers, kept while the window lives.
const lengths = new Map<string, number>()

function useFileLength(id: string, url: string | null | undefined): number | null {
  const [seconds, setSeconds] = useState(() => lengths.get(id) ?? null)
  useEffect(() => {
    if (seconds !== null || !url) return
    const audio = new Audio()
    audio.preload = 'metadata'
    const done = () => {
      if (Number.isFinite(audio.duration) && audio.duration > 0) {
        lengths.set(id, audio.duration)
        setSeconds(audio.duration)
      }
    }
    audio.addEventListener('loadedmetadata', done)
    audio.src = url
    return () => {
      audio.removeEventListener('loadedmetadata', done)
      audio.removeAttribute('src')
      audio.load()
    }
  }, [id, url, seconds])
  return seconds
}

/** A submission that starts playing counts as heard. */
function useHeardOnPlay() {
  const current = usePlayer((s) => (s.isPlaying ? currentOf(s)?.id ?? null : null))
  useEffect(() => {
    const id = submissionIdOf(current)
    if (id) markHeard(id)
  }, [current])
}

function SubmissionRow({ submission, list, index, unheard }: { submission: InboxSubmission; list: ReturnType<typeof submissionTrack>[]; index: number; unheard: boolean }) {
  const { Link } = useShell()
  const track = list[index]
  const playing = usePlayer((s) => s.isPlaying && currentOf(s)?.id === track.id)
  const length = useFileLength(submission.id, submission.audioUrl)
  const save = useApiMutation('saveSubmission')
  const mailto = mailtoOf(submission.email)
  const toggle = () => {
    const s = playerStore.getState()
    if (currentOf(s)?.id === track.id) s.toggle()
    else s.playQueue(list, index)
  }
  const sized = length ? { ...track, durationSeconds: length } : track
  return (
    <li className="border-b border-line px-4 py-3.5 last:border-b-0" data-testid="submission" data-unheard={unheard || undefined}>
      <div className="flex items-start gap-3">
        <button
          type="button"
          onClick={toggle}
          disabled={!submission.audioUrl}
          aria-label={playing ? `Pause ${submission.filename}` : `Play ${submission.filename}`}
          className="mt-0.5 flex size-9 shrink-0 items-center justify-center rounded-full bg-accent text-accent-ink hover:bg-accent-strong disabled:opacity-40"
        >
          {playing ? <Pause size={15} aria-hidden="true" /> : <Play size={15} aria-hidden="true" className="ml-0.5" />}
        </button>
        <div className="min-w-0 flex-1">
          <div className="flex flex-wrap items-center gap-x-2 gap-y-0.5">
            {unheard && <span className="size-2 shrink-0 rounded-full bg-accent" aria-label="Not heard yet" title="Not heard yet" />}
            <span className="truncate text-[13.5px] font-semibold text-ink">{submission.name}</span>
            {submission.email &&
              (mailto ? (
                <a
                  href={mailto}
                  onClick={(e) => {
                    e.preventDefault()
                    void openExternal(mailto)
                  }}
                  className="inline-flex items-center gap-1 truncate text-[12.5px] text-ink-2 hover:text-ink hover:underline"
                >
                  <Mail size={12} aria-hidden="true" />
                  {submission.email}
                </a>
              ) : (
                <span className="truncate text-[12.5px] text-ink-3">{submission.email}</span>
              ))}
            <span className="ml-auto shrink-0 text-[12px] text-ink-3" title={submission.createdAt}>
              {formatDate(submission.createdAt)} · {new Date(submission.createdAt).toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' })}
            </span>
          </div>
          <div className="mt-0.5 truncate text-[12.5px] text-ink-2">
            {submission.filename} <span className="text-ink-3">· {fileFacts(submission, length ? formatDuration(length) : null)}</span>
          </div>
          {submission.message && <p className="mt-1.5 text-[13px] whitespace-pre-wrap text-ink-2">{submission.message}</p>}
          {submission.audioUrl && (
            <div className="mt-2 h-9">
              <TrackWaveform track={sized} bars={96} list={list} index={index} />
            </div>
          )}
        </div>
        <div className="flex shrink-0 flex-col items-end gap-1.5">
          {submission.savedTrackId ? (
            <Link to={pathFor({ kind: 'track', id: submission.savedTrackId })} className="inline-flex h-7 items-center gap-1.5 rounded-md px-2.5 text-xs font-medium text-good hover:bg-hover">
              <Check size={13} aria-hidden="true" />
              Saved
            </Link>
          ) : (
            <Button
              size="sm"
              variant="secondary"
              disabled={save.isPending}
              onClick={() =>
                save.mutate([submission.id], {
                  onSuccess: () => {
                    markHeard(submission.id)
                    notify('Saved to your library')
                  },
                  onError: (e) => notifyError(e, 'Couldn’t save the submission.'),
                })
              }
            >
              {save.isPending ? 'Saving…' : 'Save to library'}
            </Button>
          )}
          {submission.downloadUrl && (
            <a href={submission.downloadUrl} download={submission.filename} className="inline-flex h-7 items-center gap-1.5 rounded-md px-2.5 text-xs text-ink-2 hover:bg-hover hover:text-ink">
              <Download size={13} aria-hidden="true" />
              Download
            </a>
          )}
        </div>
      </div>
    </li>
  )
}

function DeleteInboxDialog({ name, id, onClose }: { name: string; id: string; onClose: () => void }) {
  const { navigate } = useShell()
  const remove = useApiMutation('deleteInbox')
  return (
    <ConfirmDialog
      eyebrow="Inbox"
      title={`Delete “${name}”?`}
      confirm="Delete inbox"
      pending={remove.isPending}
      onClose={onClose}
      onConfirm={() =>
        remove.mutate([id], {
          onSuccess: () => {
            notify(`“${name}” was deleted`)
            navigate('/inboxes')
          },
          onError: (e) => notifyError(e, 'Couldn’t delete the inbox.'),
        })
      }
    >
      Its link stops working at once, and every file sent to it that you haven’t saved to your library is deleted.
    </ConfirmDialog>
  )
}

export function InboxPage({ id }: { id: string }) {
  const heard = useHeard()
  const [onlyUnheard, setOnlyUnheard] = useState(false)
  const [deleting, setDeleting] = useState(false)
  useHeardOnPlay()
  return (
    <Loaded options={queries.inbox(id)} failureTitle="Couldn’t load this inbox">
      {(inbox) => {
        const all = inbox.submissions ?? []
        const unheardCount = all.filter((s) => isUnheard(s, heard)).length
        return (
          <div>
            <PageTitle eyebrow="Inbox" title={inbox.name}>
              <Button variant="ghost" onClick={() => setDeleting(true)}>
                <Trash2 size={14} aria-hidden="true" />
                Delete
              </Button>
            </PageTitle>
            {inbox.description && <p className="-mt-3 mb-4 max-w-[640px] text-[13.5px] text-ink-2">{inbox.description}</p>}
            <div className="mb-5 flex flex-wrap items-center justify-between gap-3 rounded-xl border border-line bg-surface px-4 py-3">
              <span className="text-[12.5px] text-ink-3">Public link — anyone with it can send you a file</span>
              <InboxLink url={inbox.url} />
            </div>
            <div className="mb-3 flex items-center gap-2">
              <Chip active={!onlyUnheard} onClick={() => setOnlyUnheard(false)}>
                All · {all.length}
              </Chip>
              <Chip active={onlyUnheard} onClick={() => setOnlyUnheard(true)}>
                Not heard yet · {unheardCount}
              </Chip>
            </div>
            <Submissions list={all} heard={heard} onlyUnheard={onlyUnheard} />
            {deleting && <DeleteInboxDialog id={inbox.id} name={inbox.name} onClose={() => setDeleting(false)} />}
          </div>
        )
      }}
    </Loaded>
  )
}

function Submissions({ list, heard, onlyUnheard }: { list: InboxSubmission[]; heard: ReadonlySet<string>; onlyUnheard: boolean }) {
  const shown = useMemo(() => shownSubmissions(list, heard, onlyUnheard), [list, heard, onlyUnheard])
  const tracks = useMemo(() => shown.map(submissionTrack), [shown])
  if (list.length === 0) return <EmptyState title="Nothing here yet" text="Share the link: what people send shows up here within a few seconds." />
  if (shown.length === 0) return <EmptyState title="You’ve heard everything" text="New submissions are marked until you play them." />
  return (
    <ul className="overflow-hidden rounded-xl border border-line bg-surface" aria-label="Submissions">
      {shown.map((s, i) => (
        <SubmissionRow key={s.id} submission={s} list={tracks} index={i} unheard={isUnheard(s, heard)} />
      ))}
    </ul>
  )
}
