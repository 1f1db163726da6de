// Every change of a vaelo's `trackIds` goes through one writer. Writes to the same vaelo run
// one after the other, and each is composed from the newest list known when its turn comes,
// so two quick drops, an add that lands during a long upload, or a reorder racing a drop
// all keep each other's tracks. Writes to different vaelos run side by side.

import { addTrackIds, removeTrackIds, sameIds } from './trackIds'

export interface StoredIds {
  trackIds: readonly string[]
}

/** How a write comes: a direct call (an upload's add), or a change being sent, which reads the service's list. */
export type WriteKind = 'direct' | 'change'

export interface TrackIdStore {
  /** The newest list known for the vaelo (cache first, else the service). */
  read(vaeloId: string, kind: WriteKind): Promise<StoredIds>
  /** Sends the whole list; the answer is written where `read` will find it. */
  send(vaeloId: string, trackIds: string[], kind: WriteKind): Promise<StoredIds>
}

/** The new list from the newest one, or null when there is nothing to send. */
export type Compose = (current: readonly string[]) => readonly string[] | null

export interface WriteResult {
  sent: boolean
  trackIds: readonly string[]
}

export interface TrackIdWriter {
  write(vaeloId: string, compose: Compose, kind?: WriteKind): Promise<WriteResult>
  add(vaeloId: string, ids: readonly string[], kind?: WriteKind): Promise<WriteResult>
  remove(vaeloId: string, ids: readonly string[], kind?: WriteKind): Promise<WriteResult>
  /**
   * Adds to the target first; only once that succeeded are the tracks taken out of the
   * other vaelos, so a failed add never leaves a track in no vaelo.
   */
  move(targetId: string, ids: readonly string[], otherIds: readonly string[]): Promise<void>
}

export function createTrackIdWriter(store: TrackIdStore): TrackIdWriter {
  const tails = new Map<string, Promise<unknown>>()

  function write(vaeloId: string, compose: Compose, kind: WriteKind = 'direct'): Promise<WriteResult> {
    const previous = tails.get(vaeloId) ?? Promise.resolve()
    const run = previous.then(noop, noop).then(async (): Promise<WriteResult> => {
      const { trackIds: current } = await store.read(vaeloId, kind)
      const next = compose(current)
      if (!next || sameIds(next, current)) return { sent: false, trackIds: current }
      const answer = await store.send(vaeloId, [...next], kind)
      return { sent: true, trackIds: answer.trackIds ?? next }
    })
    tails.set(vaeloId, run)
    const forget = () => {
      if (tails.get(vaeloId) === run) tails.delete(vaeloId)
    }
    run.then(forget, forget)
    return run
  }

  const writer: TrackIdWriter = {
    write,
    add: (vaeloId, ids, kind) => write(vaeloId, (current) => addTrackIds(current, ids), kind),
    remove: (vaeloId, ids, kind) => write(vaeloId, (current) => removeTrackIds(current, ids), kind),
    async move(targetId, ids, otherIds) {
      await writer.add(targetId, ids)
      const removals = await Promise.allSettled(otherIds.filter((id) => id !== targetId).map((id) => writer.remove(id, ids)))
      const failed = removals.find((r): r is PromiseRejectedResult => r.status === 'rejected')
      if (failed) throw failed.reason
    },
  }
  return writer
}

function noop() {}
