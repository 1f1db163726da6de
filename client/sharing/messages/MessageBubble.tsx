import { memo, useState } from 'react'
import { CornerUpLeft, MoreHorizontal, SmilePlus } from 'lucide-react'
import { runApiMutation, type Message } from '../../service'
import { Button } from '../../kit/Button'
import { cx } from '../../kit/cx'
import { MenuItem } from '../../kit/Menu'
import { copyText } from '../../kit/openExternal'
import { Popover } from '../../library/tracks/Popover'
import { AttachmentCard } from './AttachmentCard'
import { ConversationAvatar } from './Avatars'
import { EmojiGrid } from './EmojiGrid'
import { QUICK_REACTIONS } from './emoji'
import { timeLine } from './thread'

// Changes show no message when refused: the next refresh shows the service's state.
const quietly = (p: Promise<unknown>) => void p.catch(() => {})
const react = (id: string, emoji: string) => quietly(runApiMutation('reactToMessage', [id, emoji]))

function ReactButton({ message }: { message: Message }) {
  const [all, setAll] = useState(false)
  const mine = new Set((message.reactions ?? []).filter((r) => r.mine).map((r) => r.emoji))
  return (
    <Popover
      label="React"
      width={all ? 292 : 264}
      button={(p) => (
        <button {...p} onClick={() => (setAll(false), p.onClick())} aria-label="React" title="React" className="flex h-7 w-7 items-center justify-center rounded-md text-ink-3 hover:bg-hover hover:text-ink">
          <SmilePlus size={15} aria-hidden="true" />
        </button>
      )}
    >
      {(close) =>
        all ? (
          <EmojiGrid chosen={mine} onPick={(e) => (close(), react(message.id, e))} />
        ) : (
          <div className="flex items-center gap-0.5">
            {QUICK_REACTIONS.map((e) => (
              <button key={e} type="button" aria-pressed={mine.has(e)} onClick={() => (close(), react(message.id, e))} className={cx('flex h-8 w-8 items-center justify-center rounded-md text-[18px] hover:bg-hover', mine.has(e) && 'bg-accent-soft')}>
                {e}
              </button>
            ))}
            <button type="button" onClick={() => setAll(true)} className="ml-1 rounded-md px-2 py-1 text-[12px] text-ink-2 hover:bg-hover hover:text-ink">
              More emoji
            </button>
          </div>
        )
      }
    </Popover>
  )
}

function MoreButton({ message, onEdit }: { message: Message; onEdit: () => void }) {
  const text = message.body?.trim() ? message.body : null
  return (
    <Popover
      label="More"
      width={180}
      button={(p) => (
        <button {...p} aria-label="More" title="More" className="flex h-7 w-7 items-center justify-center rounded-md text-ink-3 hover:bg-hover hover:text-ink">
          <MoreHorizontal size={15} aria-hidden="true" />
        </button>
      )}
    >
      {(close) => (
        <>
          <MenuItem onSelect={() => (close(), quietly(runApiMutation('setMessagePinned', [message.id, !message.pinned])))}>{message.pinned ? 'Unpin' : 'Pin'}</MenuItem>
          {text && <MenuItem onSelect={() => (close(), void copyText(text))}>Copy</MenuItem>}
          {message.mine && text && <MenuItem onSelect={() => (close(), onEdit())}>Edit</MenuItem>}
          {message.mine && (
            <MenuItem
              className="text-bad"
              onSelect={() => {
                close()
                if (window.confirm('Delete this message?')) quietly(runApiMutation('deleteMessage', [message.id]))
              }}
            >
              Delete
            </MenuItem>
          )}
        </>
      )}
    </Popover>
  )
}

function EditInPlace({ message, onDone }: { message: Message; onDone: () => void }) {
  const [text, setText] = useState(message.body ?? '')
  const save = () => {
    const t = text.trim()
    if (t && t !== (message.body ?? '').trim()) quietly(runApiMutation('editMessage', [message.id, t]))
    onDone()
  }
  return (
    <div className="w-full max-w-[480px] self-end">
      <textarea
        autoFocus
        aria-label="Edit message"
        value={text}
        rows={2}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.nativeEvent.isComposing || e.keyCode === 229) return
          if (e.key === 'Enter' && !e.shiftKey) {
            e.preventDefault()
            save()
          } else if (e.key === 'Escape') {
            e.preventDefault()
            e.stopPropagation()
            onDone()
          }
        }}
        className="w-full resize-none rounded-xl border border-accent bg-surface px-3 py-2 text-[13.5px] text-ink outline-none"
      />
      <div className="mt-1 flex justify-end gap-1.5">
        <Button size="sm" variant="ghost" onClick={onDone}>
          Cancel
        </Button>
        <Button size="sm" variant="primary" onClick={save}>
          Save
        </Button>
      </div>
    </div>
  )
}

export interface BubbleProps {
  message: Message
  showName: boolean
  showAvatar: boolean
  showTime: boolean
  read: boolean
  onReply: (message: Message) => void
}

/** One message of the thread with its attachments, reactions and actions. */
export const MessageBubble = memo(function MessageBubble({ message: m, showName, showAvatar, showTime, read, onReply }: BubbleProps) {
  const [editing, setEditing] = useState(false)
  // The actions are built the first time the pointer or the focus comes by: a thread of a
  // thousand messages then opens without three thousand buttons nobody has asked for.
  const [wanted, setWanted] = useState(false)
  if (m.deleted) {
    return (
      <div className={cx('flex py-0.5', m.mine ? 'justify-end' : 'justify-start pl-10')} data-testid="message" data-id={m.id}>
        <p className="rounded-2xl border border-dashed border-line-strong px-3.5 py-2 text-[13px] text-ink-3 italic">This message was deleted</p>
      </div>
    )
  }
  const name = m.senderName || (m.senderUsername ? `@${m.senderUsername}` : '')
  return (
    <div
      className={cx('group/bubble flex gap-2 rounded-xl py-0.5 outline-none focus-visible:bg-hover/50', m.mine ? 'flex-row-reverse' : 'flex-row')}
      data-testid="message"
      data-id={m.id}
      tabIndex={0}
      onPointerEnter={wanted ? undefined : () => setWanted(true)}
      onFocus={wanted ? undefined : () => setWanted(true)}
    >
      {!m.mine && <div className="w-8 shrink-0 self-end">{showAvatar && <ConversationAvatar name={name} color={m.senderColor} size={32} />}</div>}
      <div className={cx('flex max-w-[78%] min-w-0 flex-col gap-1', m.mine ? 'items-end' : 'items-start')}>
        {showName && name && <p className="px-1 text-[11.5px] font-medium text-ink-3">{name}</p>}
        {m.reply && <p className="truncate px-1 text-[11.5px] text-ink-3">{` re: ${m.reply.title}`}</p>}
        {m.replyToMessage && <p className="max-w-full truncate border-l-2 border-line-strong px-2 text-[12px] text-ink-3">{`↳ ${m.replyToMessage.snippet}`}</p>}
        {editing ? (
          <EditInPlace message={m} onDone={() => setEditing(false)} />
        ) : (
          m.body && (
            <p className={cx('max-w-full rounded-2xl px-3.5 py-2 text-[13.5px] break-words whitespace-pre-wrap', m.mine ? 'bg-accent text-accent-ink' : 'bg-raised text-ink')}>{m.body}</p>
          )
        )}
        {m.attachments.map((a) => (
          <AttachmentCard key={a.id} attachment={a} mine={m.mine} />
        ))}
        {m.reactions && m.reactions.length > 0 && (
          <div className="flex flex-wrap gap-1">
            {m.reactions.map((r) => (
              <button
                key={r.emoji}
                type="button"
                title={r.mine ? 'Remove your reaction' : 'React'}
                aria-pressed={r.mine}
                onClick={() => react(m.id, r.emoji)}
                className={cx('flex h-6 items-center gap-1 rounded-full border px-2 text-[12.5px]', r.mine ? 'border-accent bg-accent-soft text-ink' : 'border-line bg-surface text-ink-2 hover:bg-hover')}
              >
                <span>{r.emoji}</span>
                {r.count > 1 && <span className="tabular-nums">{r.count}</span>}
              </button>
            ))}
          </div>
        )}
        {showTime && (
          <p className="px-1 text-[11px] text-ink-3" data-testid="time-line">
            {timeLine(m, read)}
          </p>
        )}
      </div>
      {wanted && !editing && (
        <div className="flex items-center gap-0.5 self-center opacity-0 group-hover/bubble:opacity-100 group-focus-within/bubble:opacity-100 has-[[aria-expanded=true]]:opacity-100">
          <ReactButton message={m} />
          <button type="button" aria-label="Reply" title="Reply" onClick={() => onReply(m)} className="flex h-7 w-7 items-center justify-center rounded-md text-ink-3 hover:bg-hover hover:text-ink">
            <CornerUpLeft size={15} aria-hidden="true" />
          </button>
          <MoreButton message={m} onEdit={() => setEditing(true)} />
        </div>
      )}
    </div>
  )
})
