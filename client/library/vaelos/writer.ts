// The window's one `trackIds` writer, wired to the query cache: it reads the newest list the
// cache holds (the vaelo's own entry or its row in the list, whichever the service changed
// last), sends through the operation table, and puts each answer in both places at once so
// the next queued write starts from it.

import { onlineManager } from '@tanstack/react-query'
import { getQueryClient, queries, queryKeys, runApiMutation, type Vaelo } from '../../service'
import { createTrackIdWriter, type TrackIdStore } from './trackIdWriter'

const time = (v: Vaelo | undefined) => (v ? Date.parse(v.updatedAt) || 0 : -1)

function newest(vaeloId: string): Vaelo | undefined {
  const client = getQueryClient()
  const own = client.getQueryData<Vaelo>(queryKeys.vaelo(vaeloId))
  const row = client.getQueryData<Vaelo[]>(queryKeys.vaelos())?.find((v) => v.id === vaeloId)
  if (!own) return row
  if (!row) return own
  return time(row) > time(own) ? row : own
}

const cacheStore: TrackIdStore = {
  async read(vaeloId) {
    return newest(vaeloId) ?? (await getQueryClient().fetchQuery(queries.vaelo(vaeloId)))
  },
  async send(vaeloId, trackIds, kind) {
    // Direct adds fail at once offline; the page's own changes wait in the change queue.
    if (kind === 'direct' && !onlineManager.isOnline()) throw new Error('You’re offline.')
    const vaelo = await runApiMutation('updateVaelo', [vaeloId, { trackIds }])
    const client = getQueryClient()
    client.setQueryData<Vaelo[]>(queryKeys.vaelos(), (list) => list?.map((v) => (v.id === vaeloId ? vaelo : v)))
    void client.invalidateQueries({ queryKey: queryKeys.vaelo(vaeloId), refetchType: 'none' })
    return vaelo
  },
}

export const trackIdWriter = createTrackIdWriter(cacheStore)
