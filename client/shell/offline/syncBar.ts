// What the sync status bar says, from the online state and the number of changes that
// waited for the connection and have not been answered yet.

export const OFFLINE_TEXT = 'Offline - changes are saved and will sync when you reconnect'

export interface SyncBarState {
  text: string
  syncing: boolean
}

export function syncBarState(online: boolean, waiting: number): SyncBarState | null {
  const n = Math.max(0, Math.floor(waiting))
  if (!online) return { text: n > 0 ? `${OFFLINE_TEXT} · ${n} queued` : OFFLINE_TEXT, syncing: false }
  if (n === 0) return null
  return { text: `Syncing ${n} ${n === 1 ? 'change' : 'changes'}…`, syncing: true }
}

/** A change that waited and was refused on its way out: what it was and the service's reason. */
export function failedChangeText(label: string | null, message: string): string {
  return `${label ?? 'A change made offline'} couldn’t sync: ${message}`
}
