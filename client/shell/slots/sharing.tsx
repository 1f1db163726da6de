import { CalendarPage } from '../../sharing/calendar/CalendarView'
import { CommentsPanel } from '../../sharing/comments/CommentsPanel'
import { NotificationBell } from '../../sharing/notifications/NotificationBell'
import { NotificationToasts } from '../../sharing/notifications/NotificationToasts'
import type { RoomSlots } from './types'

// What sharing and messaging add to the shell.

export const sharingSlots: RoomSlots = {
  headerBell: NotificationBell,
  overlays: NotificationToasts,
  trackComments: CommentsPanel,
  pages: {
    calendar: CalendarPage,
  },
}
