import { CalendarPage } from '../../sharing/calendar/CalendarView'
import { CommentsPanel } from '../../sharing/comments/CommentsPanel'
import { MessageDialogHost } from '../../sharing/messages/MessageDialogHost'
import { MessagesPage } from '../../sharing/messages/MessagesPage'
import { NotificationBell } from '../../sharing/notifications/NotificationBell'
import { NotificationToasts } from '../../sharing/notifications/NotificationToasts'
import { SentPage, ShareDialog, SharedItemPage, SharedWithMePage } from '../../sharing/shares'
import type { RoomSlots } from './types'

// What sharing and messaging add to the shell.

function SharingOverlays() {
  return (
    <>
      <ShareDialog />
      <MessageDialogHost />
      <NotificationToasts />
    </>
  )
}

export const sharingSlots: RoomSlots = {
  headerBell: NotificationBell,
  overlays: SharingOverlays,
  trackComments: CommentsPanel,
  pages: {
    shared: SharedWithMePage,
    sent: SentPage,
    sharedItem: ({ slug }) => <SharedItemPage key={slug} slug={slug ?? ''} />,
    messages: MessagesPage,
    calendar: CalendarPage,
  },
}
