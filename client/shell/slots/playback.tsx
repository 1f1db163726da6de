import { useEffect } from 'react'
import { getQueryClient } from '../../service'
import { MediaSessionSync, PlaybackEngine, PlayerOverlays, playerStore, watchCatalogue } from '../../playback'
import { workspaceStore } from '../workspace'
import type { RoomSlots } from './types'

// What playback adds to the shell: the engine and the system media controls once per
// signed-in window (a workspace switch rebuilds the shell frame but must not cut the
// sound), the player's views in the overlays.

const resetPlayer = () => playerStore.getState().reset()

/**
 * The queue belongs to the member and the space its tracks came from: it is emptied when a
 * member signs in or out and when the workspace changes, which also stops both outputs.
 */
function PlaybackServices() {
  useEffect(() => {
    resetPlayer()
    const stopWatching = watchCatalogue(getQueryClient(), playerStore)
    const stopSwitches = workspaceStore.subscribe((s, previous) => {
      if (s.workspaceId !== previous.workspaceId || s.generation !== previous.generation) resetPlayer()
    })
    return () => {
      stopSwitches()
      stopWatching()
      resetPlayer()
    }
  }, [])
  return (
    <>
      <PlaybackEngine />
      <MediaSessionSync />
    </>
  )
}

export const playbackSlots: RoomSlots = {
  overlays: PlayerOverlays,
  services: PlaybackServices,
}
