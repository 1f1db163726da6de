// How track lists start playback: every row, card and button of the library goes through
// the player store.

import type { Track } from '../../service/records'
import { playFromList, playerStore } from '../../playback'

const player = () => playerStore.getState()

/** A row or card: plays the shown list from it, or pauses and resumes when it is the current track. */
export function playList(tracks: readonly Track[], index = 0): void {
  playFromList(tracks, index)
}

/** "Play": the shown list from its first track. */
export function playAll(tracks: readonly Track[]): void {
  if (tracks.length > 0) player().playQueue(tracks, 0)
}

/** Switches shuffle on when it is off, then plays the list from its first track. */
export function shufflePlay(tracks: readonly Track[]): void {
  if (tracks.length === 0) return
  if (!player().shuffle) player().toggleShuffle()
  player().playQueue(tracks, 0)
}

/** One track alone, replacing the queue. */
export function playAlone(track: Track): void {
  player().playTrack(track)
}

export function playNext(tracks: readonly Track[]): void {
  player().playNext(tracks)
}

export function addToQueue(tracks: readonly Track[]): void {
  player().addToQueue(tracks)
}
