import { useEffect, type ReactNode } from 'react'
import { uploadDialog } from '../kit/openStore'
import { AnalysisProvider } from './analysis/AnalysisProvider'
import { uploadProgressStore } from './uploadProgressStore'
import { resetRows } from './uploadRows'

/**
 * Around the signed-in window: the analysis client, and on sign-out an empty upload list, so
 * nothing of one member's uploads is left for the next.
 */
export function IngestProvider({ children }: { children: ReactNode }) {
  useEffect(
    () => () => {
      uploadDialog.closeUpload()
      resetRows()
      uploadProgressStore.reset()
    },
    [],
  )
  return <AnalysisProvider>{children}</AnalysisProvider>
}
