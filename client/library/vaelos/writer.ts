// The window's one `trackIds` writer, wired to the query cache: it reads the newest list (the
// vaelo's own entry or its row in the list, whichever the service changed last; the service's
// own answer when a change is sent), sends through the operation table, and puts each answer
// in both places at once so the next queued write starts from it.
//
// Membership changes from screens (add, remove, reorder, move) go out as `editVaeloTracks`
// changes: offline they wait, survive a quit, and when they are finally sent this writer
// composes them with the list the service holds then.

import {
  api,
  ApiError,
  getQueryClient,
  queries,
  queryKeys,
  sendChange,
  setVaeloTracksEditor,
  type ChangeOutcome,
  type Vaelo,
  type VaeloTracksEdit,
  type VaeloTracksResult,
} from '../../service'
import { createTrackIdWriter, type TrackIdStore } from './trackIdWriter'
import { addTrackIds, removeTrackIds, reorderAtStored } from './trackIds'

const time = (v: Vaelo | undefined) => (v ? Date.parse(v.updatedAt) || 0 : -1)

function newest(vaeloId: string): Vaelo | undefined {
  const client = getQueryClient()
  const own = client.getQueryData<Vaelo>(queryKeys.vaelo(vaeloId))
  const row = client.getQueryData<Vaelo[]>(queryKeys.vaelos())?.find((v) => v.id === vaeloId)
  if (!own) return row
  if (!row) return own
  return time(row) > time(own) ? row : own
}

function remember(vaelo: Vaelo): void {
  const client = getQueryClient()
  client.setQueryData<Vaelo[]>(queryKeys.vaelos(), (list) => list?.map((v) => (v.id === vaelo.id ? vaelo : v)))
  client.setQueryData<Vaelo>(queryKeys.vaelo(vaelo.id), vaelo)
}

const cacheStore: TrackIdStore = {
  async read(vaeloId, kind) {
    if (kind === 'change') {
      // A change may have waited for hours: compose it with what the service holds now.
      try {
        const vaelo = await api.vaelo(vaeloId)
        remember(vaelo)
        return vaelo
      } catch (error) {
        if (error instanceof ApiError && error.status === 404) throw new ApiError('The vaelo was deleted.', 404)
        throw error
      }
    }
    return newest(vaeloId) ?? (await getQueryClient().fetchQuery(queries.vaelo(vaeloId)))
  },
  async send(vaeloId, trackIds) {
    const vaelo = await api.updateVaelo(vaeloId, { trackIds })
    remember(vaelo)
    return vaelo
  },
}

export const trackIdWriter = createTrackIdWriter(cacheStore)

/** The list after an edit, from the newest one (pure; see `VaeloTracksEdit`). */
export function composeEdit(current: readonly string[], edit: VaeloTracksEdit): string[] {
  let next = [...current]
  if (edit.add?.length) next = addTrackIds(next, edit.add)
  if (edit.remove?.length) next = removeTrackIds(next, edit.remove)
  if (edit.place?.ids.length) {
    const at = edit.place.before === null ? -1 : next.indexOf(edit.place.before)
    next = reorderAtStored(next, at < 0 ? next.length : at, edit.place.ids.filter((id) => next.includes(id)))
  }
  return next
}

async function runEdit(vaeloId: string, edit: VaeloTracksEdit): Promise<VaeloTracksResult> {
  const result = await trackIdWriter.write(vaeloId, (current) => composeEdit(current, edit), 'change')
  // A move: out of the other vaelos only once the target holds the tracks.
  const others = (edit.takeFrom ?? []).filter((id) => id !== vaeloId)
  if (others.length && edit.add?.length) {
    const ids = edit.add
    const removals = await Promise.allSettled(others.map((id) => trackIdWriter.remove(id, ids, 'change')))
    const failed = removals.find((r): r is PromiseRejectedResult => r.status === 'rejected')
    // A vaelo deleted meanwhile has nothing to take out.
    if (failed && !(failed.reason instanceof ApiError && failed.reason.status === 404)) throw failed.reason
  }
  return { sent: result.sent }
}

setVaeloTracksEditor(runEdit)

const plural = (n: number) => `${n} track${n === 1 ? '' : 's'}`

/** What an edit does, in the words the sync bar uses if it is refused after waiting. */
export function editLabel(vaelo: Pick<Vaelo, 'name'>, edit: VaeloTracksEdit): string {
  if (edit.takeFrom?.length && edit.add) return `Moving ${plural(edit.add.length)} to “${vaelo.name}”`
  if (edit.add) return `Adding ${plural(edit.add.length)} to “${vaelo.name}”`
  if (edit.remove) return `Removing ${plural(edit.remove.length)} from “${vaelo.name}”`
  return `Reordering “${vaelo.name}”`
}

/** A screen's change of a vaelo's tracks: answered, or waiting for the connection. */
export function editVaeloTracks(vaelo: Pick<Vaelo, 'id' | 'name'>, edit: VaeloTracksEdit): Promise<ChangeOutcome<VaeloTracksResult>> {
  return sendChange('editVaeloTracks', [vaelo.id, edit], { label: editLabel(vaelo, edit) })
}
