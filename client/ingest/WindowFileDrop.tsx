import { useEffect, useRef, useState } from 'react'
import { featureEnabled, getQueryClient, queryKeys, type Features } from '../service'
import { uploadDialog } from '../kit/openStore'
import { useAnalysis } from './analysis/AnalysisProvider'
import { startUploads } from './startUploads'
import { carriesFiles } from './UploadDialog'

// Files dragged in from the file manager anywhere on the window open the upload dialog with
// them. Drags that carry no files (rows, text, links) are left alone, and so is any place
// that takes the drop itself (it has already claimed the drag). Without this, a file let go
// outside a drop zone would make the web view open it in place of the program.

/** How long after the last drag event the highlight stays, since "leave" fires for every child. */
const LINGER_MS = 120

export function WindowFileDrop() {
  const { scan } = useAnalysis()
  const scanRef = useRef(scan)
  scanRef.current = scan
  const [over, setOver] = useState(false)

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined
    const linger = () => {
      clearTimeout(timer)
      timer = setTimeout(() => setOver(false), LINGER_MS)
    }
    const onDragOver = (e: DragEvent) => {
      if (!carriesFiles(e.dataTransfer?.types)) return
      if (e.defaultPrevented) {
        setOver(false)
        return
      }
      e.preventDefault()
      if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy'
      setOver(true)
      linger()
    }
    const onDrop = (e: DragEvent) => {
      if (!carriesFiles(e.dataTransfer?.types)) return
      clearTimeout(timer)
      setOver(false)
      if (e.defaultPrevented) return
      e.preventDefault()
      const files = Array.from(e.dataTransfer?.files ?? [])
      uploadDialog.openUpload()
      const features = getQueryClient().getQueryData<Features>(queryKeys.features())
      if (featureEnabled(features, 'uploads')) void startUploads(files, (track) => scanRef.current(track))
    }
    window.addEventListener('dragenter', onDragOver)
    window.addEventListener('dragover', onDragOver)
    window.addEventListener('drop', onDrop)
    return () => {
      clearTimeout(timer)
      window.removeEventListener('dragenter', onDragOver)
      window.removeEventListener('dragover', onDragOver)
      window.removeEventListener('drop', onDrop)
    }
  }, [])

  if (!over) return null
  return (
    <div
      aria-hidden="true"
      data-testid="window-drop-highlight"
      className="pointer-events-none fixed inset-2 z-[60] flex items-center justify-center rounded-2xl border-2 border-dashed border-accent bg-accent-soft/60"
    >
      <span className="rounded-full bg-raised px-4 py-2 text-[13px] font-medium text-ink shadow-[var(--shadow-pop)]">
        Drop audio to upload
      </span>
    </div>
  )
}
