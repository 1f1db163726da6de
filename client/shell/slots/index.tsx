import { useMemo, type ReactNode } from 'react'
import { TrackCommentsProvider, type TrackCommentsPanel } from '../../kit/TrackCommentsSlot'
import { ingestSlots } from './ingest'
import { librarySlots } from './library'
import { offlineSlots } from './offline'
import { playbackSlots } from './playback'
import { settingsSlots } from './settings'
import { sharingSlots } from './sharing'
import { teamSlots } from './team'
import type { ComponentType } from 'react'
import type { RoomPageKind, RoomPageProps, RoomSlots, SidebarVaelosProps } from './types'

// The shell's places that the rooms fill, composed from one slot file per room.

export const ROOM_SLOTS: readonly RoomSlots[] = [librarySlots, playbackSlots, ingestSlots, sharingSlots, teamSlots, settingsSlots, offlineSlots]

function each<K extends keyof RoomSlots>(rooms: readonly RoomSlots[], key: K): NonNullable<RoomSlots[K]>[] {
  return rooms.flatMap((room) => (room[key] ? [room[key] as NonNullable<RoomSlots[K]>] : []))
}

/** The room page drawn for a route, if a room draws one. */
export function roomPage(kind: string): ComponentType<RoomPageProps> | null {
  for (const room of ROOM_SLOTS) {
    const page = room.pages?.[kind as RoomPageKind]
    if (page) return page
  }
  return null
}

export function SidebarVaeloList(props: SidebarVaelosProps) {
  return (
    <>
      {each(ROOM_SLOTS, 'sidebarVaelos').map((Part, i) => (
        <Part key={i} {...props} />
      ))}
    </>
  )
}

export function HeaderBell() {
  return (
    <>
      {each(ROOM_SLOTS, 'headerBell').map((Part, i) => (
        <Part key={i} />
      ))}
    </>
  )
}

export function ShellOverlays() {
  return (
    <>
      {each(ROOM_SLOTS, 'overlays').map((Part, i) => (
        <Part key={i} />
      ))}
    </>
  )
}

export function SignedInServices() {
  return (
    <>
      {each(ROOM_SLOTS, 'services').map((Part, i) => (
        <Part key={i} />
      ))}
    </>
  )
}

/** Every room's panels for the Comments tab, one after the other. */
export function composedTrackComments(rooms: readonly RoomSlots[]): TrackCommentsPanel | null {
  const panels = each(rooms, 'trackComments')
  if (panels.length === 0) return null
  if (panels.length === 1) return panels[0]
  return function TrackComments({ trackId }) {
    return (
      <>
        {panels.map((Panel, i) => (
          <Panel key={i} trackId={trackId} />
        ))}
      </>
    )
  }
}

/** The rooms' providers around the signed-in window, the first room's outermost. */
export function SignedInProviders({ children }: { children: ReactNode }) {
  const comments = useMemo(() => composedTrackComments(ROOM_SLOTS), [])
  let tree = <TrackCommentsProvider value={comments}>{children}</TrackCommentsProvider>
  const providers = each(ROOM_SLOTS, 'provider')
  for (let i = providers.length - 1; i >= 0; i--) {
    const Provider = providers[i]
    tree = <Provider key={i}>{tree}</Provider>
  }
  return tree
}
