import { useEffect } from 'react'
import { currentOf, playerStore, usePlayer, type PlayerState } from '../playerStore'

type Handlers = Array<[MediaSessionAction, MediaSessionActionHandler]>

function session(): MediaSession | null {
  return typeof navigator !== 'undefined' && 'mediaSession' in navigator ? navigator.mediaSession : null
}

// One text per change that matters, so the selection stays stable between position updates.
const metadataKey = (s: PlayerState) => {
  const c = currentOf(s)
  return c ? JSON.stringify([c.id, c.title, c.artistName, c.artworkUrl ?? '']) : ''
}

/**
 * The system's media controls (keys, lock screen, MPRIS). The calendar window mounts it
 * with an empty player, so there it shows nothing and stays paused.
 */
export function MediaSessionSync() {
  const key = usePlayer(metadataKey)
  const isPlaying = usePlayer((s) => s.isPlaying)

  useEffect(() => {
    const media = session()
    if (!media) return
    try {
      const c = currentOf(playerStore.getState())
      media.metadata =
        c && typeof MediaMetadata !== 'undefined'
          ? new MediaMetadata({
              title: c.title,
              artist: c.artistName,
              album: 'vaelo',
              artwork: c.artworkUrl ? [{ src: c.artworkUrl, sizes: '512x512', type: 'image/jpeg' }] : [],
            })
          : null
    } catch {
      // a view without metadata support keeps its own
    }
  }, [key])

  useEffect(() => {
    const media = session()
    if (!media) return
    try {
      media.playbackState = isPlaying ? 'playing' : 'paused'
    } catch {
      // ignored: the controls only mirror the player
    }
  }, [isPlaying])

  useEffect(() => {
    const media = session()
    if (!media?.setPositionState) return
    const update = (s: PlayerState, previous?: PlayerState) => {
      const c = currentOf(s)
      if (previous && currentOf(previous) === c && previous.position === s.position) return
      if (!c || !(c.durationSeconds > 0) || !Number.isFinite(s.position)) return
      try {
        media.setPositionState({ duration: c.durationSeconds, position: Math.min(Math.max(0, s.position), c.durationSeconds), playbackRate: 1 })
      } catch {
        // a state the platform refuses is simply not shown
      }
    }
    update(playerStore.getState())
    return playerStore.subscribe(update)
  }, [])

  useEffect(() => {
    const media = session()
    if (!media) return
    const player = () => playerStore.getState()
    const handlers: Handlers = [
      // Nothing loaded: nothing to play (the calendar window must stay paused).
      ['play', () => player().current() && player().isPlaying === false && player().toggle()],
      ['pause', () => player().pause()],
      ['stop', () => player().pause()],
      ['previoustrack', () => player().prev()],
      ['nexttrack', () => player().next()],
      ['seekto', (details) => typeof details.seekTime === 'number' && player().seek(details.seekTime)],
    ]
    for (const [action, handler] of handlers) {
      try {
        media.setActionHandler(action, handler)
      } catch {
        // an action the platform does not know
      }
    }
    return () => {
      for (const [action] of handlers) {
        try {
          media.setActionHandler(action, null)
        } catch {
          // already gone
        }
      }
    }
  }, [])

  return null
}
