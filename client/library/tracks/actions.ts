// What the row menu, the selection rail and drops do, each confirmed or explained on screen.

import { getQueryClient, markKeysStale, queryKeys, runApiMutation, type Track, type TrackStatus, type Vaelo, type ChangeOutcome } from '../../service'
import { editVaeloTracks } from '../vaelos/writer'
import { notify, notifyError, withNotice } from '../notices'

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`

export async function addToVaelo(vaelo: Vaelo, ids: readonly string[]): Promise<boolean> {
  try {
    // Offline the add waits like any change and is composed with the newest list when sent.
    const outcome = await editVaeloTracks(vaelo, { add: [...ids] })
    notify(outcome.queued ? `Will be added to ${vaelo.name} when you reconnect` : outcome.result.sent ? `Added to ${vaelo.name}` : `Already in ${vaelo.name}`)
    return true
  } catch (error) {
    notifyError(error, 'Could not add to the vaelo.')
    return false
  }
}

/** Into the target first; out of every other manual vaelo only once that worked. */
export function moveToVaelo(target: Vaelo, ids: readonly string[], manual: readonly Vaelo[]): Promise<boolean> {
  const others = manual.filter((v) => v.id !== target.id && v.trackIds.some((id) => ids.includes(id))).map((v) => v.id)
  return withQueuedNotice(
    () => editVaeloTracks(target, { add: [...ids], takeFrom: others }),
    `Moved to ${target.name}`,
    `Will be moved to ${target.name} when you reconnect`,
    'Could not move the track.',
  )
}

export function removeFromVaelo(vaelo: Vaelo, ids: readonly string[]): Promise<boolean> {
  return withQueuedNotice(
    () => editVaeloTracks(vaelo, { remove: [...ids] }),
    `Removed from ${vaelo.name}`,
    `Will be removed from ${vaelo.name} when you reconnect`,
    'Could not remove from the vaelo.',
  )
}

async function withQueuedNotice(run: () => Promise<ChangeOutcome<unknown>>, done: string, queued: string, failed: string): Promise<boolean> {
  try {
    notify((await run()).queued ? queued : done)
    return true
  } catch (error) {
    notifyError(error, failed)
    return false
  }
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
