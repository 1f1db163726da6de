import { SidebarVaeloList } from '../../library/SidebarVaeloList'
import type { RoomSlots } from './types'

// What the library adds to the shell.

export const librarySlots: RoomSlots = {
  sidebarVaelos: SidebarVaeloList,
}
