import { useState } from 'react'
import { Plus } from 'lucide-react'
import { queries, useApiMutation, type Workspace } from '../service'
import { Avatar } from '../kit/Avatar'
import { Button } from '../kit/Button'
import { Dialog } from '../kit/Dialog'
import { EmptyState } from '../kit/EmptyState'
import { Loaded } from '../kit/Loaded'
import { useShell } from '../kit/ShellContext'
import { countOf } from '../kit/format'
import { accountInitials } from '../kit/initials'
import { pathFor } from '../kit/routes'
import { notifyError } from '../library/notices'
import { PageTitle } from '../sharing/shares/PageTitle'
import { Field } from './fields'
import { ROLE_LABELS, roleOf } from './rules'
import type { WorkspaceSwitch } from './WorkspacePage'

export const WORKSPACE_COLOR = '#2f4156'

function NewWorkspaceDialog({ onClose, onCreated }: { onClose: () => void; onCreated: (w: Workspace) => void }) {
  const [name, setName] = useState('')
  const create = useApiMutation('createWorkspace')
  const submit = () => {
    if (!name.trim() || create.isPending) return
    create.mutate([name.trim()], { onSuccess: onCreated, onError: (e) => notifyError(e, 'Couldn’t create the workspace.') })
  }
  return (
    <Dialog
      onClose={onClose}
      eyebrow="Workspace"
      title="New workspace"
      footer={
        <>
          <Button variant="ghost" onClick={onClose}>Cancel</Button>
          <Button variant="primary" disabled={!name.trim() || create.isPending} onClick={submit}>Create workspace</Button>
        </>
      }
    >
      <form onSubmit={(e) => (e.preventDefault(), submit())} className="space-y-3">
        <Field label="Name" value={name} onChange={setName} maxLength={100} placeholder="Nightbloom A&R" autoFocus />
        <p className="text-[12px] text-ink-3">A shared library, vaelos, roster and inboxes for your team. You’ll be its owner.</p>
      </form>
    </Dialog>
  )
}

/** Offered after creating: the new workspace is empty until the member works in it. */
function SwitchOffer({ workspace, onClose, onSwitch }: { workspace: Workspace; onClose: () => void; onSwitch: WorkspaceSwitch }) {
  const { navigate } = useShell()
  return (
    <Dialog
      onClose={onClose}
      eyebrow="Workspace created"
      title={`Switch to “${workspace.name}”?`}
      footer={
        <>
          <Button variant="ghost" onClick={() => (onClose(), navigate(pathFor({ kind: 'workspace', id: workspace.id })))}>Not now</Button>
          <Button variant="primary" onClick={() => (onClose(), onSwitch(workspace.id), navigate(pathFor({ kind: 'workspace', id: workspace.id })))}>
            Switch to workspace
          </Button>
        </>
      }
    >
      <p className="text-[13.5px] text-ink-2">You can invite people from its page and switch any time from the account menu.</p>
    </Dialog>
  )
}

export function WorkspacesPage({ current, onSwitch }: { current: string | null; onSwitch: WorkspaceSwitch }) {
  const { Link } = useShell()
  const [creating, setCreating] = useState(false)
  const [created, setCreated] = useState<Workspace | null>(null)
  return (
    <div>
      <PageTitle eyebrow="Team" title="Workspaces">
        <Button variant="primary" onClick={() => setCreating(true)}>
          <Plus size={15} aria-hidden="true" />
          New workspace
        </Button>
      </PageTitle>
      <Loaded
        options={queries.workspaces()}
        isEmpty={(list) => list.length === 0}
        empty={
          <EmptyState title="No workspaces yet" text="Share one library with your team: tracks, vaelos, roster and inboxes.">
            <Button variant="primary" onClick={() => setCreating(true)}>New workspace</Button>
          </EmptyState>
        }
      >
        {(list) => (
          <ul className="overflow-hidden rounded-xl border border-line bg-surface" aria-label="Workspaces">
            {list.map((w) => (
              <li key={w.id} className="border-b border-line last:border-b-0">
                <Link to={pathFor({ kind: 'workspace', id: w.id })} className="flex items-center gap-3.5 px-4 py-3 hover:bg-hover">
                  <Avatar color={WORKSPACE_COLOR} initials={accountInitials(w.name, 'vaelo')} size={36} />
                  <span className="min-w-0 flex-1">
                    <span className="block truncate text-[13.5px] font-medium text-ink">{w.name}</span>
                    <span className="block truncate text-[12px] text-ink-3">
                      {ROLE_LABELS[roleOf(w.role)]} · {countOf(w.memberCount ?? w.members?.length ?? 0, 'member')}
                    </span>
                  </span>
                  {w.id === current ? (
                    <span className="text-[12px] font-medium text-accent">Current</span>
                  ) : null}
                </Link>
              </li>
            ))}
          </ul>
        )}
      </Loaded>
      {creating && (
        <NewWorkspaceDialog
          onClose={() => setCreating(false)}
          onCreated={(w) => {
            setCreating(false)
            setCreated(w)
          }}
        />
      )}
      {created && <SwitchOffer workspace={created} onClose={() => setCreated(null)} onSwitch={onSwitch} />}
    </div>
  )
}
