import type { RoomSlots } from './types'

// What the settings, the welcome and the feedback screens add to the shell.

export const settingsSlots: RoomSlots = {}
