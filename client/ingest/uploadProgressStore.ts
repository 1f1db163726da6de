import { createStore, type ObservableStore } from '../kit/store'

// Uploads that run outside the upload dialog (a vaelo's add dialog, the video page); each
// screen shows the items of its own vaelo.

export type UploadItemStatus = 'uploading' | 'done' | 'error'

/** `vaeloId` of uploads made on the video page. */
export const VIDEOS_UPLOAD_GROUP = '__videos__'

export interface UploadItem {
  id: string
  vaeloId: string
  name: string
  pct: number
  status: UploadItemStatus
}

export interface UploadProgressState {
  items: UploadItem[]
}

export interface UploadProgressStore extends ObservableStore<UploadProgressState> {
  add(item: { id: string; vaeloId: string; name: string }): void
  update(id: string, patch: Partial<Omit<UploadItem, 'id'>>): void
  remove(id: string): void
  /** The items of one vaelo (or of the video page). */
  itemsOf(vaeloId: string): UploadItem[]
  /** On sign-out. */
  reset(): void
}

export function createUploadProgressStore(): UploadProgressStore {
  const store = createStore<UploadProgressState>({ items: [] })
  return Object.assign(store, {
    add(item: { id: string; vaeloId: string; name: string }) {
      store.setState((s) => ({ items: [...s.items, { ...item, pct: 0, status: 'uploading' as const }] }))
    },
    update(id: string, patch: Partial<Omit<UploadItem, 'id'>>) {
      store.setState((s) => ({ items: s.items.map((i) => (i.id === id ? { ...i, ...patch } : i)) }))
    },
    remove(id: string) {
      store.setState((s) => ({ items: s.items.filter((i) => i.id !== id) }))
    },
    itemsOf(vaeloId: string) {
      return store.getState().items.filter((i) => i.vaeloId === vaeloId)
    },
    reset() {
      store.setState({ items: [] })
    },
  })
}

export const uploadProgressStore = createUploadProgressStore()
