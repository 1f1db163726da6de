import { useState } from 'react'
import { useQuery } from '@tanstack/react-query'
import { Copy, ExternalLink, Inbox as InboxIcon, Plus } from 'lucide-react'
import { queries, useApiMutation, type Inbox } from '../service'
import { Badge } from '../kit/Badge'
import { Button } from '../kit/Button'
import { Dialog } from '../kit/Dialog'
import { EmptyState } from '../kit/EmptyState'
import { Loaded } from '../kit/Loaded'
import { useShell } from '../kit/ShellContext'
import { openExternal } from '../kit/openExternal'
import { effectivePreset, term } from '../kit/presets'
import { pathFor } from '../kit/routes'
import { useCopied } from '../kit/useCopied'
import { notify, notifyError } from '../library/notices'
import { PageTitle } from '../sharing/shares/PageTitle'
import { useHeard } from './heard'
import { inboxSummary, isUnheard, linkText } from './rules'
import { Field, TextArea } from './fields'

/** The public link with Copy and "Open page" (the system browser). */
export function InboxLink({ url }: { url: string | undefined }) {
  const [copied, copy] = useCopied()
  if (!url) return null
  return (
    <div className="flex min-w-0 items-center gap-1.5">
      <code className="min-w-0 truncate rounded-md bg-hover px-2 py-1 text-[12px] text-ink-2" title={url}>
        {linkText(url)}
      </code>
      <Button size="sm" variant="ghost" onClick={() => void copy(url)} aria-label="Copy link">
        <Copy size={13} aria-hidden="true" />
        {copied ? 'Copied' : 'Copy'}
      </Button>
      <Button size="sm" variant="ghost" onClick={() => void openExternal(url)}>
        <ExternalLink size={13} aria-hidden="true" />
        Open page
      </Button>
    </div>
  )
}

function InboxRow({ inbox }: { inbox: Inbox }) {
  const { Link } = useShell()
  // Each row reads its inbox (polled like the inbox page) for the newest file and the unheard marks.
  const detail = useQuery(queries.inbox(inbox.id)).data
  const heard = useHeard()
  const submissions = detail?.submissions ?? []
  const unheard = submissions.filter((s) => isUnheard(s, heard)).length
  return (
    <li className="flex flex-wrap items-center gap-x-4 gap-y-2 border-b border-line px-4 py-3 last:border-b-0">
      <Link to={pathFor({ kind: 'inbox', id: inbox.id })} className="group flex min-w-[220px] flex-1 items-center gap-3">
        <span className="flex size-9 shrink-0 items-center justify-center rounded-lg bg-hover text-ink-2">
          <InboxIcon size={17} aria-hidden="true" />
        </span>
        <span className="min-w-0">
          <span className="flex items-center gap-2">
            <span className="truncate text-[13.5px] font-medium text-ink group-hover:underline">{inbox.name}</span>
            {unheard > 0 && <Badge count={unheard} className="static" />}
          </span>
          <span className="block truncate text-[12px] text-ink-3">
            {[inboxSummary({ submissionCount: detail?.submissionCount ?? inbox.submissionCount }, submissions[0]?.createdAt), inbox.description]
              .filter(Boolean)
              .join(' · ')}
          </span>
        </span>
      </Link>
      <InboxLink url={inbox.url} />
    </li>
  )
}

function NewInboxDialog({ onClose, onCreated }: { onClose: () => void; onCreated: (inbox: Inbox) => void }) {
  const [name, setName] = useState('')
  const [description, setDescription] = useState('')
  const create = useApiMutation('createInbox')
  const submit = () => {
    if (!name.trim() || create.isPending) return
    create.mutate([{ name: name.trim(), description: description.trim() }], {
      onSuccess: (inbox) => onCreated(inbox),
      onError: (e) => notifyError(e, 'Couldn’t create the inbox.'),
    })
  }
  return (
    <Dialog
      onClose={onClose}
      eyebrow="Inbox"
      title="New inbox"
      footer={
        <>
          <Button variant="ghost" onClick={onClose}>Cancel</Button>
          <Button variant="primary" disabled={!name.trim() || create.isPending} onClick={submit}>Create inbox</Button>
        </>
      }
    >
      <form onSubmit={(e) => (e.preventDefault(), submit())} className="space-y-3">
        <Field label="Name" value={name} onChange={setName} maxLength={200} placeholder="Summer demos" />
        <TextArea label="Description" value={description} onChange={setDescription} maxLength={5000} placeholder="Shown on the public page: what you’re looking for" />
        <p className="text-[12px] text-ink-3">Anyone with the link can send one audio file with their name and a note — no account needed.</p>
      </form>
    </Dialog>
  )
}

export function InboxesPage({ user }: { user?: { settings?: Parameters<typeof effectivePreset>[0] } | null }) {
  const { navigate } = useShell()
  const [creating, setCreating] = useState(false)
  const title = term(effectivePreset(user?.settings), 'inboxes', 'Inboxes')
  return (
    <div>
      <PageTitle eyebrow="Delivery" title={title}>
        <Button variant="primary" onClick={() => setCreating(true)}>
          <Plus size={15} aria-hidden="true" />
          New inbox
        </Button>
      </PageTitle>
      <Loaded
        options={queries.inboxes()}
        isEmpty={(list) => list.length === 0}
        empty={
          <EmptyState title="No inboxes yet" text="Collect demos from anyone with a link — no account needed on their end.">
            <Button variant="primary" onClick={() => setCreating(true)}>New inbox</Button>
          </EmptyState>
        }
      >
        {(list) => (
          <ul className="overflow-hidden rounded-xl border border-line bg-surface" aria-label={title}>
            {list.map((inbox) => (
              <InboxRow key={inbox.id} inbox={inbox} />
            ))}
          </ul>
        )}
      </Loaded>
      {creating && (
        <NewInboxDialog
          onClose={() => setCreating(false)}
          onCreated={(inbox) => {
            setCreating(false)
            notify(`“${inbox.name}” is ready: share its link.`)
            navigate(pathFor({ kind: 'inbox', id: inbox.id }))
          }}
        />
      )}
    </div>
  )
}
