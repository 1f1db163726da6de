import { createStore, type ObservableStore } from './store'

// Lets a lower screen open a dialog that a higher floor mounts: the screen flips
// the flag, the owner of the dialog renders it.
export interface OpenState {
  open: boolean
}

export type OpenStore = ObservableStore<OpenState> & { show(): void; hide(): void; toggle(): void }

export function createOpenStore(): OpenStore {
  const store = createStore<OpenState>({ open: false })
  return Object.assign(store, {
    show: () => store.setState({ open: true }),
    hide: () => store.setState({ open: false }),
    toggle: () => store.setState((s) => ({ open: !s.open })),
  })
}

/** The upload dialog: any screen opens it, the shell mounts it. */
export const uploadDialog = createOpenStore()
