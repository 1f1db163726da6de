// Stored copies made ready ahead of a click on a track outside the queue: a row the pointer
// rests on is likely the next one double-clicked.
import { getMediaHooks, getSpatialBridge, type Track } from '../../service'
import { currentOf, playerStore } from '../playerStore'
import { chooseOutput } from './outputs'

/** How long the pointer rests on a row before its copy is read: a sweep across rows reads none. */
export const REST_MS = 90

let pending: ReturnType<typeof setTimeout> | null = null

/** Makes the track's stored copy ready now, when the player would play it in the page. */
function prepareTrack(track: Pick<Track, 'id' | 'audioUrl' | 'alternates'>): void {
  const prepare = getMediaHooks().prepareAudioSrc
  if (!prepare) return
  const s = playerStore.getState()
  if (currentOf(s)?.id === track.id) return
  const choice = chooseOutput(track, s.spatial, Boolean(getSpatialBridge()))
  if (choice.kind !== 'inpage') return
  prepare(choice.trackId!, choice.src!).catch(() => {})
}

/** The pointer entered a track's row (or left every row: null). */
export function pointTrack(track: Pick<Track, 'id' | 'audioUrl' | 'alternates'> | null): void {
  if (pending !== null) clearTimeout(pending)
  pending = track
    ? setTimeout(() => {
        pending = null
        prepareTrack(track)
      }, REST_MS)
    : null
}
