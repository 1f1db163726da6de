import type { RoomSlots } from './types'

// What playback adds to the shell.

export const playbackSlots: RoomSlots = {}
