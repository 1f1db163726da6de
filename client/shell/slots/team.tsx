import { useQuery } from '@tanstack/react-query'
import { queries } from '../../service'
import { useStore } from '../../kit/useStore'
import { ArtistPage, ArtistsPage, InboxPage, InboxesPage, WorkspacePage, WorkspacesPage } from '../../team'
import { switchWorkspace, workspaceStore } from '../workspace'
import type { RoomSlots } from './types'

// The team's pages; the workspace switch stays the shell's.

function Inboxes() {
  const user = useQuery(queries.me()).data
  return <InboxesPage user={user} />
}

function Workspaces() {
  const current = useStore(workspaceStore, (s) => s.workspaceId)
  return <WorkspacesPage current={current} onSwitch={switchWorkspace} />
}

function Workspace({ id }: { id?: string }) {
  const current = useStore(workspaceStore, (s) => s.workspaceId)
  return <WorkspacePage key={id} id={id ?? ''} current={current} onSwitch={switchWorkspace} />
}

export const teamSlots: RoomSlots = {
  pages: {
    inboxes: Inboxes,
    inbox: ({ id }) => <InboxPage key={id} id={id ?? ''} />,
    workspaces: Workspaces,
    workspace: Workspace,
    artists: ArtistsPage,
    artist: ({ id }) => <ArtistPage key={id} id={id ?? ''} />,
  },
}
