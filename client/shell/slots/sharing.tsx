import { MessageDialogHost } from '../../sharing/messages/MessageDialogHost'
import { MessagesPage } from '../../sharing/messages/MessagesPage'
import { SentPage, ShareDialog, SharedItemPage, SharedWithMePage } from '../../sharing/shares'
import type { RoomSlots } from './types'

// What sharing and messaging add to the shell.

function SharingOverlays() {
  return (
    <>
      <ShareDialog />
      <MessageDialogHost />
    </>
  )
}

export const sharingSlots: RoomSlots = {
  overlays: SharingOverlays,
  pages: {
    shared: SharedWithMePage,
    sent: SentPage,
    sharedItem: ({ slug }) => <SharedItemPage key={slug} slug={slug ?? ''} />,
    messages: MessagesPage,
  },
}
