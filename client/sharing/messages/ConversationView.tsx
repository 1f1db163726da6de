import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react'
import { useQuery } from '@tanstack/react-query'
import { ArrowLeft, LogOut, Paperclip, Pencil, Smile, UserPlus, UserRound, X } from 'lucide-react'
import { markKeysStale, queries, queryKeys, runApiMutation, type Conversation, type Message } from '../../service'
import { Button } from '../../kit/Button'
import { LoadFailure } from '../../kit/LoadFailure'
import { Spinner } from '../../kit/Spinner'
import { messageDialog } from '../../kit/openStore'
import { pathFor } from '../../kit/routes'
import { useShell } from '../../kit/ShellContext'
import { useDismiss } from '../../kit/useDismiss'
import { ConversationAvatar } from './Avatars'
import { EmojiGrid } from './EmojiGrid'
import { MessageBubble } from './MessageBubble'
import { lastMessageId, layoutThread, pinnedLines } from './thread'
import { cleanRecipient, conversationTitle, peopleLine } from './titles'

const quietly = (p: Promise<unknown>) => void p.catch(() => {})

/** Each drawing of the thread leaves a mark, so a benchmark can see that polls cause none. */
export const THREAD_RENDER_MARK = 'vaelo-thread-render'

function RenameField({ conversation, onDone }: { conversation: Conversation; onDone: () => void }) {
  const group = conversation.isGroup
  const [text, setText] = useState((group ? conversation.name : conversation.otherName) ?? '')
  const settled = useRef(false)
  const commit = () => {
    if (settled.current) return
    settled.current = true
    const t = text.trim()
    if (group) {
      if (t) quietly(runApiMutation('renameGroup', [conversation.id, t]))
    } else quietly(runApiMutation('setConversationNickname', [conversation.id, t || null]))
    onDone()
  }
  return (
    <input
      autoFocus
      aria-label={group ? 'Group name' : 'Nickname'}
      placeholder={group ? 'Group name' : conversation.otherUsername ? `@${conversation.otherUsername}` : 'Nickname'}
      value={text}
      onChange={(e) => setText(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.nativeEvent.isComposing) return
        if (e.key === 'Enter') commit()
        if (e.key === 'Escape') {
          settled.current = true
          onDone()
        }
      }}
      className="h-8 w-full max-w-[320px] rounded-md border border-accent bg-surface px-2 text-[15px] font-semibold text-ink outline-none"
    />
  )
}

function AddPeopleRow({ conversationId, onClose }: { conversationId: string; onClose: () => void }) {
  const [text, setText] = useState('')
  const name = cleanRecipient(text)
  const add = () => {
    if (!name) return
    quietly(runApiMutation('addGroupMembers', [conversationId, [name]]))
    onClose()
  }
  return (
    <div className="flex items-center gap-2 border-b border-line px-4 py-2">
      <input
        autoFocus
        aria-label="Add @username"
        placeholder="Add @username"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.nativeEvent.isComposing) return
          if (e.key === 'Enter') add()
          if (e.key === 'Escape') onClose()
        }}
        className="h-8 min-w-0 flex-1 rounded-md border border-line bg-surface px-2 text-[13px] text-ink outline-none focus:border-accent"
      />
      <Button size="sm" variant="primary" disabled={!name} onClick={add}>
        Add
      </Button>
      <button type="button" aria-label="Close" onClick={onClose} className="flex h-7 w-7 items-center justify-center rounded-md text-ink-3 hover:bg-hover hover:text-ink">
        <X size={15} aria-hidden="true" />
      </button>
    </div>
  )
}

function Header({ conversation, title, onBack, onLeft }: { conversation: Conversation; title: string; onBack: () => void; onLeft: () => void }) {
  const { navigate } = useShell()
  const [renaming, setRenaming] = useState(false)
  const [adding, setAdding] = useState(false)
  const group = conversation.isGroup
  const renameLabel = group ? 'Rename group' : 'Set nickname'
  return (
    <>
      <div className="flex items-center gap-3 border-b border-line px-4 py-3">
        <button type="button" onClick={onBack} aria-label="Back to conversations" className="flex h-8 w-8 shrink-0 items-center justify-center rounded-md text-ink-2 hover:bg-hover hover:text-ink md:hidden">
          <ArrowLeft size={17} aria-hidden="true" />
        </button>
        <ConversationAvatar name={title} color={conversation.otherColor} group={group} size={38} />
        <div className="min-w-0 flex-1">
          {renaming ? (
            <RenameField conversation={conversation} onDone={() => setRenaming(false)} />
          ) : (
            <h2 className="truncate text-[15px] font-semibold text-ink" title={group ? 'Double-click to rename' : 'Double-click to set a nickname'} onDoubleClick={() => setRenaming(true)} data-testid="conversation-title">
              {title}
            </h2>
          )}
          <p className="truncate text-[12px] text-ink-3">{peopleLine(conversation)}</p>
        </div>
        <div className="flex shrink-0 items-center gap-0.5">
          {!group && conversation.otherUsername && (
            <HeaderButton label="View profile" onClick={() => navigate(pathFor({ kind: 'profile', username: conversation.otherUsername! }))}>
              <UserRound size={16} aria-hidden="true" />
            </HeaderButton>
          )}
          <HeaderButton label={renameLabel} onClick={() => setRenaming(true)}>
            <Pencil size={15} aria-hidden="true" />
          </HeaderButton>
          {group && (
            <>
              <HeaderButton label="Add people" onClick={() => setAdding((a) => !a)}>
                <UserPlus size={16} aria-hidden="true" />
              </HeaderButton>
              <HeaderButton
                label="Leave group"
                onClick={() => {
                  if (!window.confirm('Leave this group?')) return
                  quietly(runApiMutation('leaveGroup', [conversation.id]))
                  onLeft()
                }}
              >
                <LogOut size={16} aria-hidden="true" />
              </HeaderButton>
            </>
          )}
        </div>
      </div>
      {adding && <AddPeopleRow conversationId={conversation.id} onClose={() => setAdding(false)} />}
    </>
  )
}

function HeaderButton({ label, onClick, children }: { label: string; onClick: () => void; children: React.ReactNode }) {
  return (
    <button type="button" aria-label={label} title={label} onClick={onClick} className="flex h-8 w-8 items-center justify-center rounded-md text-ink-2 hover:bg-hover hover:text-ink">
      {children}
    </button>
  )
}

function PinnedStrip({ messages }: { messages: readonly Message[] }) {
  const lines = useMemo(() => pinnedLines(messages), [messages])
  if (lines.length === 0) return null
  return (
    <div className="border-b border-line bg-surface/60 px-4 py-1.5" aria-label="Pinned">
      {lines.map((l) => (
        <div key={l.id} className="flex items-center gap-2 py-0.5 text-[12.5px]">
          <span className="text-ink-3">📌</span>
          <span className="min-w-0 flex-1 truncate text-ink-2">{l.text}</span>
          <Button size="sm" variant="ghost" onClick={() => quietly(runApiMutation('setMessagePinned', [l.id, false]))}>
            Unpin
          </Button>
        </div>
      ))}
    </div>
  )
}

/** The thread; drawn again only when the messages themselves change, not on every poll. */
const Thread = memo(function Thread({ messages, isGroup, onReply }: { messages: readonly Message[]; isGroup: boolean; onReply: (m: Message) => void }) {
  performance.mark(THREAD_RENDER_MARK)
  const rows = useMemo(() => layoutThread(messages, isGroup), [messages, isGroup])
  if (rows.length === 0) return <p className="py-16 text-center text-[14px] text-ink-3">Say hello 👋</p>
  return (
    <>
      {rows.map((r) =>
        r.kind === 'day' ? (
          <p key={r.key} className="py-3 text-center text-[11.5px] font-medium text-ink-3" data-testid="day-label">
            {r.label}
          </p>
        ) : (
          <MessageBubble key={r.key} message={r.message} showName={r.showName} showAvatar={r.showAvatar} showTime={r.showTime} read={r.read} onReply={onReply} />
        ),
      )}
    </>
  )
})

interface ReplyTo {
  id: string
  who: string
  text: string
}

function Composer({ conversationId, reply, setReply }: { conversationId: string; reply: ReplyTo | null; setReply: (r: ReplyTo | null) => void }) {
  const [text, setText] = useState('')
  const [emojiOpen, setEmojiOpen] = useState(false)
  const field = useRef<HTMLTextAreaElement>(null)
  const emojiBox = useRef<HTMLDivElement>(null)
  const latest = useRef(text)
  latest.current = text
  const closeEmoji = useCallback(() => setEmojiOpen(false), [])
  useDismiss(emojiBox, emojiOpen, closeEmoji)

  // Grows with its content up to 140 px.
  useLayoutEffect(() => {
    const el = field.current
    if (!el) return
    el.style.height = 'auto'
    el.style.height = `${Math.min(140, el.scrollHeight)}px`
  }, [text])

  const send = () => {
    const body = text.trim()
    if (!body) return
    const replied = reply
    setText('')
    setReply(null)
    runApiMutation('sendMessage', [{ conversationId, body, replyToId: replied?.id ?? null }]).catch(() => {
      // A refused message comes back into an empty field, with what it answered.
      if (latest.current.trim() !== '') return
      setText(body)
      if (replied) setReply(replied)
    })
  }

  return (
    <div className="border-t border-line px-3 py-2.5">
      {reply && (
        <div className="mb-2 flex items-start gap-2 rounded-lg bg-surface px-3 py-1.5 text-[12.5px]" data-testid="reply-bar">
          <div className="min-w-0 flex-1">
            <p className="text-ink-3">Replying to {reply.who}</p>
            <p className="truncate text-ink-2">{reply.text}</p>
          </div>
          <button type="button" aria-label="Cancel reply" onClick={() => setReply(null)} className="flex h-6 w-6 items-center justify-center rounded-md text-ink-3 hover:bg-hover hover:text-ink">
            <X size={14} aria-hidden="true" />
          </button>
        </div>
      )}
      <div className="flex items-end gap-1.5">
        <button type="button" aria-label="Attach" title="Attach" onClick={() => messageDialog.show({ conversationId })} className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg text-ink-2 hover:bg-hover hover:text-ink">
          <Paperclip size={17} aria-hidden="true" />
        </button>
        <textarea
          ref={field}
          rows={1}
          aria-label="Message"
          placeholder="Message…"
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            // Enter inside an input method's composition picks a candidate; it never sends.
            if (e.nativeEvent.isComposing || e.keyCode === 229) return
            if (e.key === 'Enter' && !e.shiftKey) {
              e.preventDefault()
              send()
            }
          }}
          className="max-h-[140px] min-h-9 min-w-0 flex-1 resize-none rounded-lg border border-line bg-surface px-3 py-2 text-[13.5px] leading-5 text-ink outline-none focus:border-accent"
        />
        <div className="relative" ref={emojiBox}>
          <button type="button" aria-label="Emoji" title="Emoji" aria-expanded={emojiOpen} onClick={() => setEmojiOpen((o) => !o)} className="flex h-9 w-9 items-center justify-center rounded-lg text-ink-2 hover:bg-hover hover:text-ink">
            <Smile size={17} aria-hidden="true" />
          </button>
          {emojiOpen && (
            <div className="absolute right-0 bottom-11 z-30 w-[292px] rounded-xl border border-line bg-raised p-1.5 shadow-[var(--shadow-pop)]">
              <EmojiGrid
                onPick={(e) => {
                  setText((t) => t + e)
                  setEmojiOpen(false)
                  field.current?.focus()
                }}
              />
            </div>
          )}
        </div>
        <Button variant="primary" disabled={!text.trim()} onClick={send}>
          Send
        </Button>
      </div>
    </div>
  )
}

/**
 * Opening a conversation reads it on the service; the list's unread count and the header's
 * badge then reload instead of waiting for their next poll.
 */
function ReadRefresh({ id, unread }: { id: string; unread: boolean }) {
  const { dataUpdatedAt } = useQuery(queries.conversation(id))
  useEffect(() => {
    if (unread && dataUpdatedAt) markKeysStale(queryKeys.conversations(), queryKeys.unreadMessages())
  }, [unread, dataUpdatedAt])
  return null
}

/** One open conversation: header, pinned strip, thread and composer. */
export function ConversationView({ conversation, onBack, onLeft }: { conversation: Conversation; onBack: () => void; onLeft: () => void }) {
  const { data: messages, isError, error, refetch } = useQuery(queries.conversation(conversation.id))
  const title = conversationTitle(conversation)
  const [reply, setReply] = useState<ReplyTo | null>(null)
  const scroller = useRef<HTMLDivElement>(null)
  const titleRef = useRef(title)
  titleRef.current = title
  const onReply = useCallback((m: Message) => {
    setReply({ id: m.id, who: m.mine ? 'yourself' : titleRef.current, text: m.body?.trim() ? m.body : 'Attachment' })
  }, [])

  // A new last message scrolls to the end; a count would stop changing once the service
  // sends only the newest thousand.
  const lastId = lastMessageId(messages)
  useLayoutEffect(() => {
    const el = scroller.current
    if (el && lastId) el.scrollTop = el.scrollHeight
  }, [lastId])

  return (
    <section className="flex h-full min-h-0 flex-col" aria-label={title}>
      <ReadRefresh id={conversation.id} unread={conversation.unreadCount > 0} />
      <Header conversation={conversation} title={title} onBack={onBack} onLeft={onLeft} />
      {messages && <PinnedStrip messages={messages} />}
      <div ref={scroller} className="min-h-0 flex-1 overflow-y-auto px-4 py-3" data-testid="thread">
        {messages ? (
          <Thread messages={messages} isGroup={conversation.isGroup} onReply={onReply} />
        ) : isError ? (
          <LoadFailure error={error} title="Couldn’t load this conversation" onRetry={() => void refetch()} />
        ) : (
          <div className="flex justify-center py-16" role="status" aria-label="Loading">
            <Spinner size={20} />
          </div>
        )}
      </div>
      <Composer conversationId={conversation.id} reply={reply} setReply={setReply} />
    </section>
  )
}
