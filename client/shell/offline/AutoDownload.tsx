import { useQuery } from '@tanstack/react-query'
import { useEffect, useMemo } from 'react'
import { queries } from '../../service'
import { DownloadRunner, getAudioStore, planSteps } from '../../service/offline'
import { useOnline } from './useOffline'

/**
 * Runs while the main window shows the shell: with the setting on, stores every library
 * track; always, fetches pinned copies again whose file was swapped. Restarts when the
 * setting, the library or the connection changes; leaving the shell stops it.
 */
export function AutoDownload() {
  const me = useQuery(queries.me())
  const tracks = useQuery({ ...queries.tracks(), notifyOnChangeProps: ['data'] })
  const online = useOnline()
  const store = getAudioStore()
  const runner = useMemo(() => new DownloadRunner(store, () => store.isOnlineNow()), [store])
  const autoDownload = me.data?.settings?.autoDownloadOffline === true

  useEffect(() => {
    if (!online || !store.available) {
      runner.stop()
      return
    }
    // Worked out as the run goes, in slices, so a large library never holds up the page.
    const jobs = planSteps({
      tracks: tracks.data,
      autoDownload,
      isPinned: (id) => store.isPinned(id),
      isOutdated: (id, url) => store.isOutdated(id, url),
    })
    void runner.start(jobs)
    return () => runner.stop()
  }, [runner, store, tracks.data, autoDownload, online])

  return null
}
