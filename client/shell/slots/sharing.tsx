import { MessageDialogHost } from '../../sharing/messages/MessageDialogHost'
import { MessagesPage } from '../../sharing/messages/MessagesPage'
import type { RoomSlots } from './types'

// What sharing and messaging add to the shell.

export const sharingSlots: RoomSlots = {
  overlays: MessageDialogHost,
  pages: {
    messages: MessagesPage,
  },
}
