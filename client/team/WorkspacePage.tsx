import { useEffect, useState } from 'react'
import { useQuery } from '@tanstack/react-query'
import { MoreHorizontal, Pencil, UserPlus } from 'lucide-react'
import { queries, useApiMutation, type Workspace, type WorkspaceMember, type WorkspaceRole } from '../service'
import { Avatar } from '../kit/Avatar'
import { Button } from '../kit/Button'
import { Dialog } from '../kit/Dialog'
import { Loaded } from '../kit/Loaded'
import { MenuItem, MenuPanel, MenuSeparator } from '../kit/Menu'
import { OptionGroup } from '../kit/OptionGroup'
import { useShell } from '../kit/ShellContext'
import { countOf } from '../kit/format'
import { accountInitials } from '../kit/initials'
import { useMenu } from '../kit/useMenu'
import { notify, notifyError } from '../library/notices'
import { PageTitle } from '../sharing/shares/PageTitle'
import { ConfirmDialog } from './ConfirmDialog'
import { Field } from './fields'
import { ROLE_LABELS, deleteConfirmed, memberActions, roleOf, workspaceActions } from './rules'

/** Makes a workspace (or the member's own account, null) current; the shell owns the switch. */
export type WorkspaceSwitch = (id: string | null) => void

const ROLE_CHOICES = [
  { value: 'member', label: 'Member' },
  { value: 'admin', label: 'Admin' },
] as const

function RenameDialog({ workspace, onClose }: { workspace: Workspace; onClose: () => void }) {
  const [name, setName] = useState(workspace.name)
  const rename = useApiMutation('renameWorkspace')
  const submit = () => {
    if (!name.trim() || name.trim() === workspace.name) return onClose()
    rename.mutate([workspace.id, name.trim()], { onSuccess: onClose, onError: (e) => notifyError(e, 'Couldn’t rename the workspace.') })
  }
  return (
    <Dialog
      onClose={onClose}
      eyebrow="Workspace"
      title="Rename workspace"
      footer={
        <>
          <Button variant="ghost" onClick={onClose}>Cancel</Button>
          <Button variant="primary" disabled={!name.trim() || rename.isPending} onClick={submit}>Save</Button>
        </>
      }
    >
      <form onSubmit={(e) => (e.preventDefault(), submit())}>
        <Field label="Name" value={name} onChange={setName} maxLength={100} autoFocus />
      </form>
    </Dialog>
  )
}

/** "@kim" or "kim" as typed, reduced to what a username can be. */
function usernameOf(typed: string): string {
  return typed.trim().replace(/^@/, '').toLowerCase()
}

function useDebounced(value: string, ms = 300): string {
  const [settled, setSettled] = useState(value)
  useEffect(() => {
    const t = setTimeout(() => setSettled(value), ms)
    return () => clearTimeout(t)
  }, [value, ms])
  return settled
}

function InviteDialog({ workspace, onClose }: { workspace: Workspace; onClose: () => void }) {
  const [typed, setTyped] = useState('')
  const [role, setRole] = useState<'member' | 'admin'>('member')
  const username = usernameOf(typed)
  const settled = useDebounced(username)
  const lookup = useQuery({ ...queries.profile(settled.length >= 3 ? settled : null), retry: false })
  const invite = useApiMutation('inviteWorkspaceMember')
  const already = (workspace.members ?? []).some((m) => m.username === username)
  const checking = username !== settled || (lookup.isFetching && !lookup.data)
  const found = username === settled && lookup.data?.username === username ? lookup.data : null
  const hint =
    username.length < 3 ? null : already ? (
      <span className="text-warn">@{username} is already in this workspace</span>
    ) : checking ? (
      <span className="text-ink-3">Checking…</span>
    ) : found ? (
      <span className="text-good">✓ {found.displayName || `@${found.username}`}</span>
    ) : lookup.isError ? (
      <span className="text-bad">No member is called @{username}</span>
    ) : null
  const submit = () => {
    if (!found || already || invite.isPending) return
    invite.mutate([workspace.id, found.username, role], {
      onSuccess: () => {
        notify(`@${found.username} was added as ${ROLE_LABELS[role].toLowerCase()}`)
        onClose()
      },
      onError: (e) => notifyError(e, 'Couldn’t invite them.'),
    })
  }
  return (
    <Dialog
      onClose={onClose}
      eyebrow={workspace.name}
      title="Invite someone"
      footer={
        <>
          <Button variant="ghost" onClick={onClose}>Cancel</Button>
          <Button variant="primary" disabled={!found || already || invite.isPending} onClick={submit}>Invite</Button>
        </>
      }
    >
      <form onSubmit={(e) => (e.preventDefault(), submit())} className="space-y-4">
        <Field label="Username" value={typed} onChange={setTyped} maxLength={40} placeholder="@username" hint={hint} autoFocus />
        <div>
          <span className="mb-1.5 block text-[12.5px] font-medium text-ink-2">Role</span>
          <OptionGroup label="Role" options={ROLE_CHOICES} value={role} onChange={(r) => setRole(r)} />
          <p className="mt-1.5 text-[12px] text-ink-3">Admins can also rename the workspace and manage its people.</p>
        </div>
      </form>
    </Dialog>
  )
}

function DeleteDialog({ workspace, onClose, onDeleted }: { workspace: Workspace; onClose: () => void; onDeleted: () => void }) {
  const [typed, setTyped] = useState('')
  const remove = useApiMutation('deleteWorkspace')
  const ok = deleteConfirmed(workspace.name, typed)
  return (
    <Dialog
      onClose={onClose}
      eyebrow="Workspace"
      title={`Delete “${workspace.name}”?`}
      footer={
        <>
          <Button variant="ghost" onClick={onClose}>Cancel</Button>
          <Button
            variant="danger"
            disabled={!ok || remove.isPending}
            onClick={() => remove.mutate([workspace.id], { onSuccess: onDeleted, onError: (e) => notifyError(e, 'Couldn’t delete the workspace.') })}
          >
            Delete workspace
          </Button>
        </>
      }
    >
      <p className="mb-4 text-[13.5px] text-ink-2">
        Everyone loses access to it. What each person made in it goes back to their own library.
      </p>
      <Field label={`Type “${workspace.name}” to confirm`} value={typed} onChange={setTyped} autoFocus />
    </Dialog>
  )
}

function PersonRow({ workspace, person, viewer, me }: { workspace: Workspace; person: WorkspaceMember; viewer: WorkspaceRole; me: string | undefined }) {
  const { open, ref, close, triggerProps } = useMenu()
  const role = roleOf(person.role)
  const isSelf = person.userId === me
  const can = memberActions(viewer, role, isSelf)
  const setRole = useApiMutation('setWorkspaceMemberRole')
  const remove = useApiMutation('removeWorkspaceMember')
  const name = person.displayName || (person.username ? `@${person.username}` : 'Member')
  return (
    <li className="flex items-center gap-3.5 border-b border-line px-4 py-2.5 last:border-b-0" data-testid="workspace-person">
      <Avatar color={person.avatarColor || '#4a3a54'} initials={accountInitials(person.displayName || person.username, 'vaelo')} size={34} />
      <span className="min-w-0 flex-1">
        <span className="block truncate text-[13.5px] font-medium text-ink">
          {name}
          {isSelf && <span className="text-ink-3"> (you)</span>}
        </span>
        {person.username && <span className="block truncate text-[12px] text-ink-3">@{person.username}</span>}
      </span>
      <span className="text-[12.5px] text-ink-2">{ROLE_LABELS[role]}</span>
      {can.changeRole || can.remove ? (
        <div ref={ref} className="relative">
          <Button size="sm" variant="ghost" {...triggerProps} aria-label={`Manage ${name}`}>
            <MoreHorizontal size={15} aria-hidden="true" />
          </Button>
          {open && (
            <MenuPanel className="absolute top-full right-0 mt-1 w-52" label={`Manage ${name}`}>
              {ROLE_CHOICES.map((choice) => (
                <MenuItem
                  key={choice.value}
                  checked={role === choice.value}
                  onSelect={() => {
                    close()
                    if (role !== choice.value && person.userId)
                      setRole.mutate([workspace.id, person.userId, choice.value], { onError: (e) => notifyError(e, 'Couldn’t change the role.') })
                  }}
                >
                  {choice.label}
                </MenuItem>
              ))}
              <MenuSeparator />
              <MenuItem
                className="text-bad"
                onSelect={() => {
                  close()
                  if (person.userId)
                    remove.mutate([workspace.id, person.userId], {
                      onSuccess: () => notify(`${name} was removed from “${workspace.name}”`),
                      onError: (e) => notifyError(e, 'Couldn’t remove them.'),
                    })
                }}
              >
                Remove from workspace
              </MenuItem>
            </MenuPanel>
          )}
        </div>
      ) : (
        <span className="w-7" />
      )}
    </li>
  )
}

const YOU_ARE: Record<WorkspaceRole, string> = { owner: 'you’re the owner', admin: 'you’re an admin', member: 'you’re a member' }

type Open = 'rename' | 'invite' | 'delete' | 'leave' | null

export function WorkspacePage({ id, current, onSwitch }: { id: string; current: string | null; onSwitch: WorkspaceSwitch }) {
  const { navigate } = useShell()
  const me = useQuery(queries.me()).data
  const [open, setOpen] = useState<Open>(null)
  const leave = useApiMutation('removeWorkspaceMember')
  const close = () => setOpen(null)
  /** Gone from the member's list: nothing may keep pointing at it. */
  const gone = (text: string) => {
    close()
    if (current === id) onSwitch(null)
    notify(current === id ? `${text} You’re back in your own library.` : text)
    navigate('/workspaces')
  }
  return (
    <Loaded options={queries.workspace(id)} failureTitle="Couldn’t load this workspace">
      {(w) => {
        const viewer = roleOf(w.role)
        const can = workspaceActions(viewer)
        const people = w.members ?? []
        return (
          <div>
            <PageTitle eyebrow="Workspace" title={w.name}>
              <div className="flex flex-wrap gap-2">
                {current !== w.id && <Button onClick={() => onSwitch(w.id)}>Switch to workspace</Button>}
                {can.rename && (
                  <Button onClick={() => setOpen('rename')}>
                    <Pencil size={14} aria-hidden="true" />
                    Rename
                  </Button>
                )}
                {can.invite && (
                  <Button variant="primary" onClick={() => setOpen('invite')}>
                    <UserPlus size={15} aria-hidden="true" />
                    Invite
                  </Button>
                )}
              </div>
            </PageTitle>
            <div className="mb-3 flex items-baseline justify-between">
              <h2 className="text-[15px] font-semibold">People</h2>
              <span className="text-[12.5px] text-ink-3">
                {countOf(people.length, 'member')} · {YOU_ARE[viewer]}
              </span>
            </div>
            <ul className="overflow-hidden rounded-xl border border-line bg-surface" aria-label="People">
              {people.map((p) => (
                <PersonRow key={p.userId ?? p.username} workspace={w} person={p} viewer={viewer} me={me?.id} />
              ))}
            </ul>
            <div className="mt-8 flex flex-wrap gap-2 border-t border-line pt-5">
              {can.leave && (
                <Button variant="danger" onClick={() => setOpen('leave')}>
                  Leave workspace
                </Button>
              )}
              {can.delete && (
                <Button variant="danger" onClick={() => setOpen('delete')}>
                  Delete workspace
                </Button>
              )}
            </div>
            {open === 'rename' && <RenameDialog workspace={w} onClose={close} />}
            {open === 'invite' && <InviteDialog workspace={w} onClose={close} />}
            {open === 'delete' && <DeleteDialog workspace={w} onClose={close} onDeleted={() => gone(`“${w.name}” was deleted.`)} />}
            {open === 'leave' && (
              <ConfirmDialog
                eyebrow="Workspace"
                title={`Leave “${w.name}”?`}
                confirm="Leave"
                pending={leave.isPending || !me?.id}
                onClose={close}
                onConfirm={() => me?.id && leave.mutate([w.id, me.id], { onSuccess: () => gone(`You left “${w.name}”.`), onError: (e) => notifyError(e, 'Couldn’t leave the workspace.') })}
              >
                You’ll need a new invitation to come back. What you made in it stays in the workspace.
              </ConfirmDialog>
            )}
          </div>
        )
      }}
    </Loaded>
  )
}
