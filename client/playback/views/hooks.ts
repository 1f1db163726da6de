import { useEffect, useState } from 'react'
import { getSpatialBridge, type SpatialCapability } from '../../service'
import { modalOpen } from '../../kit/Dialog'
import { effectiveDuration, hasAtmosAlternate } from '../engine/outputs'
import { usePlaybackStatus } from '../engine/status'
import { currentOf, playerStore, selectCurrent, usePlayer } from '../playerStore'

export const player = () => playerStore.getState()

export function useCurrent() {
  return usePlayer(selectCurrent)
}

/** The current item's length: the record's, else what the output measured. */
export function useCurrentDuration(): number {
  const recorded = usePlayer((s) => currentOf(s)?.durationSeconds ?? 0)
  // The output's measure matters only without a recorded length: no redraw when it lands.
  return usePlaybackStatus((s) => effectiveDuration(recorded, s.duration))
}

export function usePosition(): number {
  return usePlayer((s) => s.position)
}

/** Asks the host what it can render while the current track has a spatial master. */
export function useSpatialCapability(): SpatialCapability | null {
  const bridge = getSpatialBridge()
  const relevant = usePlayer((s) => Boolean(bridge) && hasAtmosAlternate(currentOf(s)))
  const spatial = usePlayer((s) => s.spatial)
  const [capability, setCapability] = useState<SpatialCapability | null>(null)
  useEffect(() => {
    if (!relevant || !bridge) {
      setCapability(null)
      return
    }
    let live = true
    bridge.capability().then(
      (answer) => live && setCapability(answer ?? null),
      () => live && setCapability(null),
    )
    return () => {
      live = false
    }
  }, [relevant, spatial, bridge])
  return capability
}

const NOT_TEXT = new Set(['checkbox', 'radio', 'range', 'button', 'submit', 'reset', 'color', 'file', 'image'])

/** Whether a key press belongs to a text field rather than to the player. */
export function isTypingTarget(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null
  if (!el || typeof el.tagName !== 'string') return false
  if (el.tagName === 'TEXTAREA' || el.tagName === 'SELECT' || el.isContentEditable) return true
  return el.tagName === 'INPUT' && !NOT_TEXT.has(((el as HTMLInputElement).type || 'text').toLowerCase())
}

/** Space toggles playback anywhere but in text fields; Escape closes Now Playing. */
export function usePlayerKeys(): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented) return
      if (e.key === 'Escape' && player().expanded) {
        player().setExpanded(false)
        return
      }
      if (e.key !== ' ' && e.code !== 'Space') return
      // Behind a dialog, space belongs to the dialog's focused button.
      if (e.metaKey || e.ctrlKey || e.altKey || isTypingTarget(e.target) || modalOpen()) return
      if (!player().current()) return
      // A focused button would also click on space; the player key wins.
      e.preventDefault()
      player().toggle()
    }
    window.addEventListener('keydown', onKey)
    return () => window.removeEventListener('keydown', onKey)
  }, [])
}
