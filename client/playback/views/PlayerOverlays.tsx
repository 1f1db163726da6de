import { NowPlayingView } from './NowPlayingView'
import { PlayerBar } from './PlayerBar'
import { QueuePanel } from './QueuePanel'
import { usePlayerKeys } from './hooks'

/** Every view of the player, for the shell's overlays. */
export function PlayerOverlays() {
  usePlayerKeys()
  return (
    <>
      <PlayerBar />
      <NowPlayingView />
      <QueuePanel />
    </>
  )
}
