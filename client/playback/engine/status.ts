import { useStore } from '../../kit/useStore'
import { gateStore, viewHold } from '../viewHold'
import { createPlaybackStatus, type PlaybackStatus } from './engine'

/** The main window's playback status: the output's measured length and a failure note. */
export const playbackStatus = createPlaybackStatus()

/** What the views read: waits out a start's hold like the player's views. */
export const statusViews = gateStore(playbackStatus, viewHold)

export function usePlaybackStatus<T>(select: (s: PlaybackStatus) => T): T {
  return useStore(statusViews.view, select)
}
