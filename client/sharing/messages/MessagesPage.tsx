import { useMemo, useState } from 'react'
import { useQuery } from '@tanstack/react-query'
import { Plus, Search } from 'lucide-react'
import { queries, type Conversation } from '../../service'
import { Badge } from '../../kit/Badge'
import { Button } from '../../kit/Button'
import { cx } from '../../kit/cx'
import { Eyebrow } from '../../kit/Eyebrow'
import { LoadFailure } from '../../kit/LoadFailure'
import { Spinner } from '../../kit/Spinner'
import { formatDate } from '../../kit/format'
import { messageDialog } from '../../kit/openStore'
import { ConversationAvatar } from './Avatars'
import { ConversationView } from './ConversationView'
import { conversationTitle, filterConversations } from './titles'

const NONE: Conversation[] = []

function ListRow({ c, open, onOpen }: { c: Conversation; open: boolean; onOpen: () => void }) {
  const title = conversationTitle(c)
  const unread = c.unreadCount > 0
  return (
    <li>
      <button
        type="button"
        onClick={onOpen}
        aria-current={open ? 'true' : undefined}
        data-testid="conversation-row"
        className={cx('flex w-full items-center gap-3 px-3 py-2.5 text-left hover:bg-hover', open && 'bg-accent-soft')}
      >
        <ConversationAvatar name={title} color={c.otherColor} group={c.isGroup} size={38} />
        <span className="min-w-0 flex-1">
          <span className="flex items-baseline gap-2">
            <span data-unread={unread} className={cx('min-w-0 flex-1 truncate text-[13.5px] text-ink', unread ? 'font-semibold' : 'font-medium')}>{title}</span>
            <span className="shrink-0 text-[11px] text-ink-3">{formatDate(c.lastMessageAt)}</span>
          </span>
          <span className="flex items-center gap-2">
            <span className={cx('min-w-0 flex-1 truncate text-[12.5px]', unread ? 'text-ink-2' : 'text-ink-3')}>{c.lastMessagePreview || '—'}</span>
            <Badge count={c.unreadCount} />
          </span>
        </span>
      </button>
    </li>
  )
}

function Empty({ title, text }: { title: string; text: string }) {
  return (
    <div className="px-4 py-12 text-center">
      <p className="text-[14px] font-medium text-ink">{title}</p>
      <p className="mt-1 text-[12.5px] text-ink-3">{text}</p>
    </div>
  )
}

/** "/messages": the conversation list beside the open conversation; one side at a time on a narrow window. */
export function MessagesPage() {
  const { data, isError, error, refetch } = useQuery(queries.conversations())
  const list = data ?? NONE
  const [search, setSearch] = useState('')
  const [openId, setOpenId] = useState<string | null>(null)
  const shown = useMemo(() => filterConversations(list, search), [list, search])
  const open = openId ? list.find((c) => c.id === openId) ?? null : null

  const newMessage = () => messageDialog.show({ onSent: (conversationId) => conversationId && setOpenId(conversationId) })

  return (
    <div>
      <div className="mb-5 flex items-end justify-between gap-4">
        <div className="min-w-0">
          <Eyebrow className="mb-1.5">Direct</Eyebrow>
          <h1 className="truncate text-[26px] font-semibold tracking-tight">Messages</h1>
        </div>
        <Button variant="primary" onClick={newMessage}>
          <Plus size={15} aria-hidden="true" /> New
        </Button>
      </div>
      <div className="flex h-[calc(100dvh-330px)] min-h-[420px] overflow-hidden rounded-2xl border border-line bg-panel">
        <div className={cx('flex w-full min-w-0 flex-col border-line md:w-[300px] md:shrink-0 md:border-r', open && 'hidden md:flex')}>
          <div className="border-b border-line p-2.5">
            <label className="flex h-9 items-center gap-2 rounded-lg border border-line bg-surface px-2.5 text-ink-3 focus-within:border-accent">
              <Search size={14} aria-hidden="true" />
              <input
                aria-label="Search messages"
                placeholder="Search messages…"
                value={search}
                onChange={(e) => setSearch(e.target.value)}
                className="min-w-0 flex-1 bg-transparent text-[13px] text-ink outline-none placeholder:text-ink-3"
              />
            </label>
          </div>
          <div className="min-h-0 flex-1 overflow-y-auto">
            {data === undefined ? (
              isError ? (
                <LoadFailure error={error} title="Couldn’t load your conversations" onRetry={() => void refetch()} />
              ) : (
                <div className="flex justify-center py-12" role="status" aria-label="Loading">
                  <Spinner size={20} />
                </div>
              )
            ) : list.length === 0 ? (
              <Empty title="No conversations" text="Start one from a track or with New." />
            ) : shown.length === 0 ? (
              <Empty title="No matches" text="Try another search." />
            ) : (
              <ul aria-label="Conversations">
                {shown.map((c) => (
                  <ListRow key={c.id} c={c} open={c.id === openId} onOpen={() => setOpenId(c.id)} />
                ))}
              </ul>
            )}
          </div>
        </div>
        <div className={cx('min-w-0 flex-1', open ? 'flex flex-col' : 'hidden md:flex md:flex-col')}>
          {open ? (
            <ConversationView key={open.id} conversation={open} onBack={() => setOpenId(null)} onLeft={() => setOpenId(null)} />
          ) : (
            <div className="flex flex-1 items-center justify-center text-[14px] text-ink-3">Select a conversation</div>
          )}
        </div>
      </div>
    </div>
  )
}
