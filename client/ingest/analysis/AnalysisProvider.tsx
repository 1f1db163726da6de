import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from 'react'
import type { Track } from '../../service'
import { useStore } from '../../kit/useStore'
import type { AnalysisClient } from './AnalysisClient'
import { createAnalysisClient } from './createAnalysisClient'

/** What screens get: start a scan, ask whether one runs, and whether this web view can scan at all. */
export interface AnalysisApi {
  scan: (track: Pick<Track, 'id' | 'audioUrl'>) => void
  isScanning: (trackId: string) => boolean
  supported: boolean
}

const NO_ANALYSIS: AnalysisApi = { scan: () => {}, isScanning: () => false, supported: false }

const AnalysisContext = createContext<AnalysisApi>(NO_ANALYSIS)

export function useAnalysis(): AnalysisApi {
  return useContext(AnalysisContext)
}

/**
 * One analysis client for the signed-in window. Its worker starts with the first scan and
 * ends when the window signs out.
 */
export function AnalysisProvider({ children, client: given }: { children: ReactNode; client?: AnalysisClient }) {
  const [client] = useState(() => given ?? createAnalysisClient())
  useEffect(() => () => client.dispose(), [client])
  const scanning = useStore(client.state, (s) => s.scanning)
  const value = useMemo<AnalysisApi>(
    () => ({ scan: client.scan, isScanning: (id) => scanning.has(id), supported: client.supported }),
    [client, scanning],
  )
  return <AnalysisContext.Provider value={value}>{children}</AnalysisContext.Provider>
}
