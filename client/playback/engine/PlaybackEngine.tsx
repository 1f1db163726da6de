import { useEffect } from 'react'
import { api, applyCacheEffect, getMediaHooks, getSpatialBridge } from '../../service'
import { playerViews } from '../playerStore'
import { viewHold } from '../viewHold'
import { playbackElement } from './audioElement'
import { Engine } from './engine'
import { playbackStatus } from './status'

/** Sends a play report; a success marks the recents and the track's listens stale. */
export function reportPlay(trackId: string, shareSlug?: string): void {
  const sent = shareSlug ? api.recordSharePlay(shareSlug, trackId) : api.recordPlay(trackId)
  sent.then(
    () => applyCacheEffect('playReport', [trackId]),
    () => {},
  )
}

/**
 * The invisible player: mounted once per signed-in window (with a share slug on a share
 * page). It renders nothing; it follows the player store until it unmounts.
 */
export function PlaybackEngine({ shareSlug }: { shareSlug?: string }) {
  useEffect(() => {
    const bridge = getSpatialBridge()
    // A reload leaves the host's player running with nobody to control it.
    void bridge?.stop().catch(() => {})
    const onPageHide = () => void bridge?.stop().catch(() => {})
    window.addEventListener('pagehide', onPageHide)
    const hooks = getMediaHooks()
    const engine = new Engine({
      // Ahead of the views: a start it makes ready holds their redraw of that same change.
      store: playerViews.lead,
      status: playbackStatus,
      audio: playbackElement(),
      bridge,
      resolveAudioSrc: hooks.resolveAudioSrc
        ? (id, url) => hooks.resolveAudioSrc!(id, url)
        : undefined,
      releaseAudioSrc: hooks.releaseAudioSrc,
      takeAudioSrc: hooks.takeAudioSrc,
      holdViews: viewHold.hold,
      releaseViews: viewHold.release,
      prepareAudioSrc: hooks.prepareAudioSrc ? (id, url) => void hooks.prepareAudioSrc!(id, url) : undefined,
      freshAudioSrc: hooks.freshAudioSrc,
      report: (id, slug) => reportPlay(id, slug ?? shareSlug),
    })
    engine.start()
    return () => {
      window.removeEventListener('pagehide', onPageHide)
      engine.dispose()
    }
  }, [shareSlug])
  return null
}
