import { useRef, useState, type KeyboardEvent } from 'react'
import { useQuery, useQueryClient } from '@tanstack/react-query'
import { Mic, Send, Square, Trash2, X } from 'lucide-react'
import { queries, useApiMutation, useWaitingChanges, type Comment, type Track } from '../../service'
import { WAITING_TEXT } from '../../kit/WaitingMark'
import { Avatar } from '../../kit/Avatar'
import type { TrackCommentsProps } from '../../kit/TrackCommentsSlot'
import { cx } from '../../kit/cx'
import { formatDuration } from '../../kit/format'
import { playerStore, selectCurrent, usePlayer } from '../../playback'
import { anchorValue, authorLabel, commentInitials, elapsedText, isOwnComment } from './comment'
import { sendVoiceNote } from './voiceNote'
import { useVoiceRecorder } from './useVoiceRecorder'

// The track page's Comments tab: notes on the whole song or on a moment of it, written or
// spoken.

const EMPTY = 'Leave a note. Anchor it to a moment by playing the track, or just comment on the whole song.'

const selectPosition = (s: { position: number }) => s.position

function AnchorChip({ trackId, on, onToggle }: { trackId: string; on: boolean; onToggle: () => void }) {
  const current = usePlayer(selectCurrent)
  const position = usePlayer(selectPosition)
  const possible = current?.id === trackId
  return (
    <button
      type="button"
      onClick={onToggle}
      disabled={!possible}
      title={possible ? 'Toggle timestamp on this note' : 'Play this track to anchor a note to a moment'}
      aria-pressed={possible ? on : undefined}
      data-testid="comment-anchor"
      className={cx(
        'h-9 shrink-0 rounded-lg border px-2.5 font-mono text-[12px] tabular-nums',
        possible && on ? 'border-accent bg-accent-soft text-ink' : 'border-line bg-surface text-ink-3',
        !possible && 'cursor-default opacity-60',
      )}
    >
      {possible && on ? formatDuration(position) : 'No time'}
    </button>
  )
}

function CommentRow({ comment, trackId, track, own }: { comment: Comment; trackId: string; track?: Track; own: boolean }) {
  const remove = useApiMutation('deleteComment', { context: { trackId } })
  const client = useQueryClient()
  const at = comment.timestampSeconds
  const jump = async () => {
    if (at === null || at === undefined) return
    if (playerStore.getState().current()?.id !== trackId) {
      // The track alone: the page's own copy, else from the cache or one load of it; a track that
      // cannot load stays unplayed.
      const start = track ?? (await client.fetchQuery(queries.track(trackId)).catch(() => null))
      if (!start) return
      playerStore.getState().playTrack(start)
    }
    playerStore.getState().seek(at)
  }
  return (
    <li className="flex gap-3 py-3" data-testid="comment">
      <Avatar color={comment.authorColor || '#26262c'} initials={commentInitials(comment)} size={30} />
      <div className="min-w-0 flex-1">
        <div className="flex flex-wrap items-center gap-2 text-[12.5px]">
          <span className="font-medium text-ink">{authorLabel(comment)}</span>
          {at !== null && at !== undefined && (
            <button
              type="button"
              onClick={() => void jump()}
              className="rounded bg-accent-soft px-1.5 font-mono text-[11.5px] text-accent tabular-nums hover:underline"
            >
              {formatDuration(at)}
            </button>
          )}
          {comment.versionLabel && (
            <span title="Feedback left on this version" className="rounded border border-line px-1.5 text-[11px] text-ink-3">
              {comment.versionLabel}
            </span>
          )}
          {own && (
            <button
              type="button"
              aria-label="Delete comment"
              title="Delete comment"
              disabled={remove.isPending}
              onClick={() => remove.mutate([comment.id])}
              className="ml-auto flex h-6 w-6 items-center justify-center rounded text-ink-3 hover:bg-hover hover:text-bad"
            >
              <Trash2 size={13} aria-hidden="true" />
            </button>
          )}
        </div>
        {comment.body && <p className="mt-0.5 text-[13px] whitespace-pre-wrap text-ink-2">{comment.body}</p>}
        {comment.voiceUrl && <audio controls preload="none" src={comment.voiceUrl} className="mt-1.5 h-8 w-full max-w-[360px]" />}
      </div>
    </li>
  )
}

export function CommentsPanel({ trackId, track }: TrackCommentsProps) {
  const comments = useQuery(queries.comments(trackId))
  const { data: me } = useQuery(queries.me())
  const [text, setText] = useState('')
  const [anchorOn, setAnchorOn] = useState(true)
  const [sendingVoice, setSendingVoice] = useState(false)
  const field = useRef<HTMLInputElement>(null)
  const add = useApiMutation('addComment')
  const waitingNotes = useWaitingChanges({ name: 'addComment', match: (args) => args[0] === trackId })

  const anchorNow = () => {
    const s = playerStore.getState()
    return anchorValue({ trackId, currentId: s.current()?.id, on: anchorOn, position: s.position })
  }

  const recorder = useVoiceRecorder<number | null>(({ blob, tag }) => {
    setSendingVoice(true)
    sendVoiceNote(trackId, blob, tag)
      .catch(() => {}) // the list keeps the service's state
      .finally(() => setSendingVoice(false))
  })

  const post = () => {
    const body = text.trim()
    if (!body || add.isPending) return
    setText('')
    add.mutate([trackId, { body, timestampSeconds: anchorNow() }], {
      // A refused note comes back into the field unless something new was typed there.
      onError: () => setText((current) => (current === '' ? body : current)),
    })
  }

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== 'Enter' || e.nativeEvent.isComposing || e.keyCode === 229) return
    e.preventDefault()
    post()
  }

  const list = comments.data ?? []
  // Notes written offline: listed as waiting, not as comments, until the service has them.
  const waiting = waitingNotes.map((args) => (args[1] as { body?: unknown } | undefined)?.body).filter((b): b is string => typeof b === 'string')
  return (
    <section aria-label="Comments" data-testid="comments-panel">
      {comments.isPending ? null : comments.isError && !comments.data ? (
        <p className="py-6 text-[13px] text-ink-3">
          Couldn’t load the comments.{' '}
          <button type="button" onClick={() => void comments.refetch()} className="text-accent hover:underline">
            Retry
          </button>
        </p>
      ) : list.length === 0 ? (
        <p className="py-6 text-[13px] text-ink-3">{EMPTY}</p>
      ) : (
        <ul className="divide-y divide-line">
          {list.map((c) => (
            <CommentRow key={c.id} comment={c} trackId={trackId} track={track} own={isOwnComment(c, me?.username)} />
          ))}
        </ul>
      )}
      {waiting.length > 0 && (
        <ul className="divide-y divide-line" aria-label="Waiting to sync">
          {waiting.map((body, i) => (
            <li key={i} data-testid="waiting-comment" className="flex items-center gap-2 py-2 text-[13px] text-ink-2">
              <span className="min-w-0 flex-1 truncate">{body}</span>
              <span className="shrink-0 text-[11px] font-medium text-warn">{WAITING_TEXT}</span>
            </li>
          ))}
        </ul>
      )}
      <div className="mt-3 flex items-center gap-2">
        <AnchorChip trackId={trackId} on={anchorOn} onToggle={() => setAnchorOn((on) => !on)} />
        <input
          ref={field}
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={onKeyDown}
          placeholder="Add a note…"
          aria-label="Add a note…"
          className="h-9 min-w-0 flex-1 rounded-lg border border-line bg-surface px-3 text-[13px] text-ink outline-none placeholder:text-ink-3 focus:border-accent"
        />
        {recorder.recording ? (
          <>
            <span className="font-mono text-[12px] text-bad tabular-nums" data-testid="recording-elapsed">
              {elapsedText(recorder.elapsedMs)}
            </span>
            <button
              type="button"
              onClick={recorder.cancel}
              aria-label="Cancel recording"
              title="Cancel recording"
              className="flex h-9 w-9 items-center justify-center rounded-lg border border-line text-ink-3 hover:bg-hover hover:text-ink"
            >
              <X size={15} aria-hidden="true" />
            </button>
            <button
              type="button"
              onClick={recorder.stop}
              aria-label="Stop recording"
              title="Stop & send voice note"
              className="flex h-9 items-center gap-1.5 rounded-lg bg-bad/15 px-2.5 text-[12px] text-bad motion-safe:animate-pulse"
            >
              <Square size={13} aria-hidden="true" />
              Stop & send voice note
            </button>
          </>
        ) : (
          <button
            type="button"
            onClick={() => void recorder.start(anchorNow())}
            disabled={sendingVoice}
            aria-label="Record voice note"
            title="Record a voice note"
            className="flex h-9 w-9 items-center justify-center rounded-lg border border-line text-ink-2 hover:bg-hover hover:text-ink disabled:opacity-45"
          >
            <Mic size={15} aria-hidden="true" />
          </button>
        )}
        <button
          type="button"
          onClick={post}
          disabled={!text.trim() || add.isPending}
          aria-label="Post comment"
          title="Post comment"
          className="flex h-9 w-9 items-center justify-center rounded-lg bg-accent text-accent-ink hover:bg-accent-strong disabled:opacity-45"
        >
          <Send size={15} aria-hidden="true" />
        </button>
      </div>
      {sendingVoice && <p className="mt-2 text-[12px] text-ink-3">Sending voice note…</p>}
    </section>
  )
}
