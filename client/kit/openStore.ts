import { createStore, type ObservableStore } from './store'

// Lets a lower screen open a dialog that a higher floor mounts: the screen calls
// `show` (with what the dialog is about), the owner of the dialog renders it while
// the store says open.

export interface OpenState<P> {
  open: boolean
  /** What the open dialog is about; null while closed. */
  payload: P | null
}

export type OpenStore<P = void> = ObservableStore<OpenState<P>> & {
  show(payload: P): void
  hide(): void
}

export function createOpenStore<P = void>(): OpenStore<P> {
  const store = createStore<OpenState<P>>({ open: false, payload: null })
  return Object.assign(store, {
    show: (payload: P) => store.setState({ open: true, payload }),
    hide: () => store.setState({ open: false, payload: null }),
  })
}

/** The upload dialog's store: any screen opens the dialog, the shell mounts it. */
export interface UploadDialogState {
  uploadOpen: boolean
}

export type UploadDialogStore = ObservableStore<UploadDialogState> & {
  openUpload(): void
  closeUpload(): void
}

function createUploadDialogStore(): UploadDialogStore {
  const store = createStore<UploadDialogState>({ uploadOpen: false })
  return Object.assign(store, {
    openUpload: () => store.setState({ uploadOpen: true }),
    closeUpload: () => store.setState({ uploadOpen: false }),
  })
}

export const uploadDialog = createUploadDialogStore()

/** A share of a track or a vaelo. */
export interface ShareDialogPayload {
  targetType: 'track' | 'vaelo'
  targetId: string
  /** The shared item's title, shown in the dialog before the item loads. */
  title: string
}

export const shareDialog = createOpenStore<ShareDialogPayload>()

/** A new message: into a conversation, replying about a track, or to a fixed member. */
export interface MessageDialogPayload {
  conversationId?: string
  /** The track the message is about (the track page's "Message"). */
  replyTrack?: { id: string; title: string }
  /** A track attached as a song when the dialog opens. */
  presetSong?: { id: string; title: string; artistName?: string | null }
  /** The username of a recipient the member cannot change. */
  fixedRecipient?: string
  /** Runs after a successful send, with the conversation it went to. */
  onSent?: (conversationId: string) => void
}

export const messageDialog = createOpenStore<MessageDialogPayload>()

/** The small edit dialog of one track. */
export interface TrackEditDialogPayload {
  trackId: string
}

export const trackEditDialog = createOpenStore<TrackEditDialogPayload>()

/** The form that names a new vaelo: the vaelo list, the create menu and the overview open it. */
export const newVaeloDialog = createOpenStore<void>()
