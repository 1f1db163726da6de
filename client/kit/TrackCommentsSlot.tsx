import { createContext, useContext, type ComponentType } from 'react'

// The track page's Comments tab shows a panel that a higher floor owns; the shell
// hands the panel down through this context and the track page renders the slot.

export type TrackCommentsPanel = ComponentType<{ trackId: string }>

const TrackCommentsContext = createContext<TrackCommentsPanel | null>(null)

export const TrackCommentsProvider = TrackCommentsContext.Provider

/** Whether a panel fills the slot (the track page hides an empty Comments tab). */
export function useHasTrackComments(): boolean {
  return useContext(TrackCommentsContext) !== null
}

export function TrackCommentsSlot({ trackId }: { trackId: string }) {
  const Panel = useContext(TrackCommentsContext)
  return Panel ? <Panel trackId={trackId} /> : null
}
