import type { ComponentType, ReactNode } from 'react'

// What one room of the house adds to the signed-in shell. Every field is optional;
// the shell renders the rooms' parts in the order of its list.

export interface SidebarVaelosProps {
  /** The preset's word for vaelos ("Vaelos" by default). */
  heading: string
  /** Closes the drawer after a link is chosen. */
  onNavigate?: () => void
}

export interface RoomSlots {
  /** Shown in the sidebar after the navigation. */
  sidebarVaelos?: ComponentType<SidebarVaelosProps>
  /** Shown at the right end of the header. */
  headerBell?: ComponentType
  /** Floating parts (player bar, dialogs, toasts); re-mounted on a workspace switch. */
  overlays?: ComponentType
  /** Window-wide parts without their own place; mounted once and kept across a workspace switch. */
  services?: ComponentType
  /** Wraps the whole signed-in window; kept across a workspace switch. */
  provider?: ComponentType<{ children: ReactNode }>
  /** The track page's Comments tab. */
  trackComments?: ComponentType<{ trackId: string }>
  /** Pages a room draws for routes of its own, by page kind. */
  pages?: Partial<Record<RoomPageKind, ComponentType<RoomPageProps>>>
}

export type RoomPageKind =
  | 'library'
  | 'recents'
  | 'vaelos'
  | 'vaelo'
  | 'track'
  | 'shared'
  | 'sharedItem'
  | 'sent'
  | 'messages'
  | 'calendar'
  | 'settings'
  | 'inboxes'
  | 'inbox'
  | 'workspaces'
  | 'workspace'
  | 'artists'
  | 'artist'

export interface RoomPageProps {
  /** The record the route names ("/vaelo/<id>"). */
  id?: string
  /** The share the route names ("/shared/<slug>"). */
  slug?: string
}
