import { useStore } from '../../kit/useStore'
import { createPlaybackStatus, type PlaybackStatus } from './engine'

/** The main window's playback status: the output's measured length and a failure note. */
export const playbackStatus = createPlaybackStatus()

export function usePlaybackStatus<T>(select: (s: PlaybackStatus) => T): T {
  return useStore(playbackStatus, select)
}
