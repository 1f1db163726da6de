// What the row menu, the selection rail and drops do, each confirmed or explained on screen.

import { getQueryClient, markKeysStale, queryKeys, runApiMutation, type Track, type TrackStatus, type Vaelo } from '../../service'
import { trackIdWriter } from '../vaelos/writer'
import { notify, notifyError, withNotice } from '../notices'

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`

export async function addToVaelo(vaelo: Vaelo, ids: readonly string[]): Promise<boolean> {
  try {
    const result = await trackIdWriter.add(vaelo.id, ids)
    markKeysStale(queryKeys.vaelos(), queryKeys.vaelo(vaelo.id))
    notify(result.sent ? `Added to ${vaelo.name}` : `Already in ${vaelo.name}`)
    return true
  } catch (error) {
    notifyError(error, 'Could not add to the vaelo.')
    return false
  }
}

/** Into the target first; out of every other manual vaelo only once that worked. */
export function moveToVaelo(target: Vaelo, ids: readonly string[], manual: readonly Vaelo[]): Promise<boolean> {
  return withNotice(
    async () => {
      const others = manual.filter((v) => v.id !== target.id && v.trackIds.some((id) => ids.includes(id))).map((v) => v.id)
      await trackIdWriter.move(target.id, ids, others)
      markKeysStale(queryKeys.vaelos(), queryKeys.vaelo(target.id), ...others.map((id) => queryKeys.vaelo(id)))
    },
    `Moved to ${target.name}`,
    'Could not move the track.',
  )
}

export function removeFromVaelo(vaelo: Vaelo, ids: readonly string[]): Promise<boolean> {
  return withNotice(
    () => trackIdWriter.remove(vaelo.id, ids, 'page'),
    `Removed from ${vaelo.name}`,
    'Could not remove from the vaelo.',
  )
}

export async function deleteOne(track: Track): Promise<boolean> {
  if (!window.confirm(`Delete “${track.title}”? This can't be undone.`)) return false
  return withNotice(
    async () => {
      await runApiMutation('deleteTrack', [track.id])
      markKeysStale(queryKeys.tracks(), queryKeys.vaelos(), queryKeys.recents())
    },
    `Deleted “${track.title}”`,
    'Could not delete the track.',
  )
}

/** One delete per track in parallel; single failures are counted, not fatal. */
export async function deleteMany(ids: readonly string[]): Promise<boolean> {
  const n = ids.length
  if (n === 0 || !window.confirm(`Delete ${plural(n, 'track')}? This can't be undone.`)) return false
  const results = await Promise.allSettled(ids.map((id) => runApiMutation('deleteTrack', [id])))
  markKeysStale(queryKeys.tracks(), queryKeys.vaelos())
  const failed = results.filter((r) => r.status === 'rejected').length
  if (failed === 0) notify(`Deleted ${plural(n, 'track')}`)
  else notifyError(null, `${failed} of ${n} tracks could not be deleted.`)
  return true
}

export function bulkTag(ids: readonly string[], tagId: string, remove: boolean, tagName: string): Promise<boolean> {
  return withNotice(
    () => runApiMutation('bulkUpdateTracks', [remove ? { ids: [...ids], removeTagIds: [tagId] } : { ids: [...ids], addTagIds: [tagId] }]),
    remove ? `Removed “${tagName}”` : `Tagged “${tagName}”`,
    'Could not change the tags.',
  )
}

export function bulkStatus(ids: readonly string[], status: TrackStatus): Promise<boolean> {
  return withNotice(
    () => runApiMutation('bulkUpdateTracks', [{ ids: [...ids], status }]),
    `Set ${plural(ids.length, 'track')} to ${status}`,
    'Could not change the status.',
  )
}

/** The manual vaelos, the only targets tracks can be added to. */
export function manualVaelos(vaelos: readonly Vaelo[]): Vaelo[] {
  return vaelos.filter((v) => !v.isSmart)
}

export function cachedVaelos(): Vaelo[] {
  return getQueryClient().getQueryData<Vaelo[]>(queryKeys.vaelos()) ?? []
}
