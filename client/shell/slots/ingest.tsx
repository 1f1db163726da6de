import { IngestProvider, UploadDialog, UploadsPausedNotice, WindowFileDrop } from '../../ingest'
import type { RoomSlots } from './types'

// What ingest (uploads and analysis) adds to the shell.

function IngestOverlays() {
  return (
    <>
      <UploadDialog />
      <UploadsPausedNotice />
    </>
  )
}

export const ingestSlots: RoomSlots = {
  provider: IngestProvider,
  overlays: IngestOverlays,
  services: WindowFileDrop,
}
