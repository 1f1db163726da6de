import { absolutizeApiUrls, api, getQueryClient, queryKeys } from '../../service'
import { canDecodeAudio } from '../decode'
import { AnalysisClient, type WorkerLike } from './AnalysisClient'
import { prepareAnalysisSignal } from './signal'

/** The plain request a scan makes for the audio: the address is presigned, no key goes along. */
async function fetchAudio(url: string): Promise<Blob> {
  // An upload's answer arrives as the service sent it, where media paths may still be relative.
  const response = await fetch(absolutizeApiUrls(url), { credentials: 'omit' })
  if (!response.ok) throw new Error('could not fetch audio')
  return response.blob()
}

export function analysisSupported(): boolean {
  return typeof Worker !== 'undefined' && canDecodeAudio()
}

/** The window's analysis client: the worker document, the service and the query cache. */
export function createAnalysisClient(): AnalysisClient {
  return new AnalysisClient({
    supported: analysisSupported(),
    createWorker: () =>
      new Worker(new URL('../worker/analysisWorker.ts', import.meta.url), { type: 'module', name: 'analysis' }) as unknown as WorkerLike,
    fetchAudio,
    prepareSignal: prepareAnalysisSignal,
    saveTrack: (id, patch) => api.updateTrack(id, patch),
    refresh: (trackId) => {
      const client = getQueryClient()
      void client.invalidateQueries({ queryKey: queryKeys.tracks() })
      void client.invalidateQueries({ queryKey: queryKeys.track(trackId) })
    },
  })
}
