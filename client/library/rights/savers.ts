// The window's savers of a track's whole lists and records, one per field, keyed by track
// id. They live outside the panels, so a save started just before a tab switch still sends
// the newest value, and a panel drawn again starts from what is on its way.

import { useSyncExternalStore } from 'react'
import { runApiMutation, type Clearance, type Credit, type ReleaseInfo, type Split, type Track } from '../../service'
import { creditNameCandidates } from '../credits/credits'
import { createLatestSaver, type LatestSaver } from './latestSave'

export const creditsSaver = createLatestSaver<Credit[]>((id, credits) => runApiMutation('updateTrack', [id, { credits }]))
export const splitsSaver = createLatestSaver<Split[]>((id, splits) => runApiMutation('updateTrack', [id, { splits }]))
export const clearanceSaver = createLatestSaver<Clearance>((id, clearance) => runApiMutation('updateTrack', [id, { clearance }]))
export const releaseSaver = createLatestSaver<ReleaseInfo>((id, releaseInfo) => runApiMutation('updateTrack', [id, { releaseInfo }]))

export interface SaverView<T> {
  busy: boolean
  latest: T | undefined
  last: 'saved' | 'failed' | null
}

export function useSaver<T>(saver: LatestSaver<T>, id: string): SaverView<T> {
  useSyncExternalStore(saver.subscribe, saver.version)
  return { busy: saver.busy(id), latest: saver.latest(id), last: saver.lastOutcome(id) }
}

let namesOf: readonly Track[] | null = null
let names: string[] = []

/**
 * The credit name suggestions of the library, built once per library list (a new list
 * arrives only when the library changed), however often the Credits tab is drawn.
 */
export function libraryCreditNames(tracks: readonly Track[]): string[] {
  if (tracks !== namesOf) {
    names = creditNameCandidates(tracks)
    namesOf = tracks
  }
  return names
}
