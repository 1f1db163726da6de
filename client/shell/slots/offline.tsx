import { AutoDownload } from '../offline/AutoDownload'
import { SyncStatusBar } from '../offline/SyncStatusBar'
import type { RoomSlots } from './types'

// What offline adds to the shell: the sync status bar and the automatic download.

function OfflineServices() {
  return (
    <>
      <SyncStatusBar />
      <AutoDownload />
    </>
  )
}

export const offlineSlots: RoomSlots = { services: OfflineServices }
