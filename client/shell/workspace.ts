import { clearQueryCache, setCachePersisting, setWorkspaceHeader } from '../service'
import { localSetting } from '../kit/localSetting'
import { createStore } from '../kit/store'

// The current workspace lives in memory only: a choice never survives a restart.

export const WORKSPACE_STORAGE_KEY = 'vaelo-current-workspace'

export const workspaceStore = createStore<{ workspaceId: string | null; generation: number }>({
  workspaceId: null,
  generation: 0,
})

/**
 * Makes a workspace (or the personal space, null) current. The cache holds one
 * workspace's data, so it is emptied; the bumped generation lets the shell rebuild its
 * screens so every list reloads under the new header.
 */
export function switchWorkspace(id: string | null): void {
  setWorkspaceHeader(id)
  setCachePersisting(id === null)
  void clearQueryCache(undefined, { keepWaitingChanges: true })
  workspaceStore.setState((s) => ({ workspaceId: id, generation: s.generation + 1 }))
}

/** Older builds kept the choice in local storage; it must not come back. */
export function forgetStoredWorkspace(storage?: () => Storage | null): void {
  localSetting(WORKSPACE_STORAGE_KEY, null, { parse: () => null, storage }).remove()
}

/** Whether the current workspace must be dropped because the member's list no longer has it. */
export function workspaceGone(current: string | null, list: readonly { id: string }[] | null | undefined): boolean {
  return current !== null && Array.isArray(list) && !list.some((w) => w.id === current)
}
