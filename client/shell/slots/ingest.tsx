import type { RoomSlots } from './types'

// What ingest (uploads and analysis) adds to the shell.

export const ingestSlots: RoomSlots = {}
