// The guided tour: its steps, the store that says whether it runs, and where its card stands.
import { createStore } from '../../kit/store'

export interface TourStep {
  /** The mark on the element the step points at. */
  anchor: string
  /** The route opened before the step looks for its element. */
  route: string | null
  title: string
  text: string
}

export const TOUR_STEPS: readonly TourStep[] = [
  {
    anchor: 'nav-library',
    route: '/library',
    title: 'Your library',
    text: 'Every track in one place — search, filter by key/BPM/tag, and bulk-edit with the selection rail.',
  },
  {
    anchor: 'nav-vaelos',
    route: '/vaelos',
    title: 'Vaelos',
    text: 'Group tracks into vaelos (projects merged in). Add cover art + release details, then share or deploy them.',
  },
  {
    anchor: 'nav-inboxes',
    route: '/inboxes',
    title: 'Inboxes',
    text: 'Collect demos from anyone with a link — no account needed on their end. Save any take to your library.',
  },
  {
    anchor: 'topbar-messages',
    route: null,
    title: 'Messages & group chats',
    text: 'DM anyone or start a named group. Send songs with a listening window; recipients can save them.',
  },
  {
    anchor: 'topbar-upload',
    route: null,
    title: 'Upload',
    text: 'Drop in WAVs, MP3s, AIFFs — artwork, key and BPM are read automatically on the way in.',
  },
  {
    anchor: 'topbar-account',
    route: null,
    title: 'You are all set',
    text: 'Your profile, workspaces and settings live here. Enjoy Beta 0.7.0!',
  },
]

/**
 * Whether the tour runs, and at which step (0-based). `starting` covers the wait between
 * "Take the tour" and the service's answer, so nothing else opens over the tour meanwhile.
 */
export const tourStore = createStore<{ running: boolean; step: number; starting: boolean }>({ running: false, step: 0, starting: false })

export function startTour(): void {
  tourStore.setState({ running: true, step: 0, starting: false })
}

export function endTour(): void {
  tourStore.setState({ running: false, step: 0, starting: false })
}

/** The tour is about to start (or, with false, will not after all). */
export function tourStarting(starting: boolean): void {
  tourStore.setState({ starting })
}

/** Moves by one step; past the last one the tour ends, before the first it stays. */
export function stepTour(by: 1 | -1): void {
  const { running, step } = tourStore.getState()
  if (!running) return
  const next = step + by
  if (next >= TOUR_STEPS.length) endTour()
  else tourStore.setState({ step: Math.max(0, next) })
}

export interface Rect {
  left: number
  top: number
  width: number
  height: number
}

export interface Viewport {
  width: number
  height: number
}

export const CARD_MAX_WIDTH = 312
/** The ring stands this far outside the target. */
export const RING_OUTSET = 8

/** A target too small to point at counts as none. */
export function usableTarget(rect: Rect | null | undefined): Rect | null {
  return rect && rect.width >= 2 && rect.height >= 2 ? rect : null
}

/**
 * The card's place: beside the target on the right when it fits, else below it, else above
 * it; centred without a target; always inside a 12 px margin.
 */
export function cardPlacement(target: Rect | null, view: Viewport): { left: number; top: number; width: number } {
  const width = Math.min(CARD_MAX_WIDTH, view.width - 24)
  if (!target) {
    return { width, top: Math.max(16, view.height / 2 - 110), left: Math.max(12, (view.width - width) / 2) }
  }
  let left: number
  let top: number
  if (target.left + target.width + width + 26 <= view.width) {
    left = target.left + target.width + 14
    top = target.top
  } else if (target.top + target.height + 12 + 180 <= view.height) {
    left = target.left
    top = target.top + target.height + 12
  } else {
    left = target.left
    top = Math.max(12, target.top - 200)
  }
  left = Math.max(12, Math.min(left, view.width - width - 12))
  top = Math.max(12, Math.min(top, view.height - 220))
  return { left, top, width }
}
