import type { RoomSlots } from './types'

// What sharing and messaging add to the shell.

export const sharingSlots: RoomSlots = {}
