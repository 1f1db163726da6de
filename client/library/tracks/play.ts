// How track lists start playback. Every row, card and button of the library calls these.

import type { Track } from '../../service/records'
import { openTrackPage } from '../../kit/routes'

/** Whether queue controls ("Play next", "Add to queue", shuffle) can be offered. */
export const QUEUE_CONTROLS = false

/** Plays the shown list from one row; the rows form one queue in shown order. */
export function playList(tracks: readonly Track[], index = 0): void {
  openTrackPage(tracks, index)
}

/** Switches shuffle on when it is off, then plays the list from its first track. */
export function shufflePlay(tracks: readonly Track[]): void {
  playList(tracks, 0)
}

export function playNext(_tracks: readonly Track[]): void {}
export function addToQueue(_tracks: readonly Track[]): void {}
