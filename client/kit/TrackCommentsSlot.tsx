import { createContext, useContext, type ComponentType } from 'react'
import type { Track } from '../service'

// The track page's Comments tab shows a panel that a higher floor owns; the shell
// hands the panel down through this context and the track page renders the slot.

// `track` is the copy a comment's time starts when the track is not already playing: a shared
// page passes its copy so the play counts for the share and needs no access to the original.
export type TrackCommentsProps = { trackId: string; track?: Track }
export type TrackCommentsPanel = ComponentType<TrackCommentsProps>

const TrackCommentsContext = createContext<TrackCommentsPanel | null>(null)

export const TrackCommentsProvider = TrackCommentsContext.Provider

/** Whether a panel fills the slot (the track page hides an empty Comments tab). */
export function useHasTrackComments(): boolean {
  return useContext(TrackCommentsContext) !== null
}

export function TrackCommentsSlot({ trackId, track }: TrackCommentsProps) {
  const Panel = useContext(TrackCommentsContext)
  return Panel ? <Panel trackId={trackId} track={track} /> : null
}
