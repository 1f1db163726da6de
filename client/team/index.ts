// The team's desk: workspaces, demo inboxes and the artist roster.
export { WorkspacesPage } from './WorkspacesPage'
export { WorkspacePage } from './WorkspacePage'
export type { WorkspaceSwitch } from './WorkspacePage'
export { InboxesPage } from './InboxesPage'
export { InboxPage } from './InboxPage'
export { ArtistsPage, ArtistPage } from './ArtistsPage'
