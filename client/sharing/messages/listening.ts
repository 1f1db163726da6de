// Listening windows of songs attached to a message, worked out when the message is sent,
// and the line a song card shows about them.
import type { MessageAttachment, Track } from '../../service'
import { formatDate } from '../../kit/format'

export type ListeningWindow = 'forever' | '24h' | '7d' | 'custom'

export const LISTENING_WINDOWS: readonly { value: ListeningWindow; label: string }[] = [
  { value: 'forever', label: 'Forever' },
  { value: '24h', label: '24 hours' },
  { value: '7d', label: '7 days' },
  { value: 'custom', label: 'Custom' },
]

export type PendingTrack = Pick<Track, 'id' | 'title' | 'artistName'> & Partial<Pick<Track, 'artwork' | 'artworkUrl'>>

export interface PendingSong {
  track: PendingTrack
  window: ListeningWindow
  /** A local date and time as a date-and-time field gives it ("2025-03-09T12:00"), or "". */
  customAt: string
  allowReshare: boolean
}

export function newPendingSong(track: PendingTrack): PendingSong {
  return { track, window: 'forever', customAt: '', allowReshare: false }
}

const HOUR_MS = 3_600_000
const LOCAL = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?$/

/** A date-and-time field's value as that moment in local time; null when it is no such text. */
export function localMoment(text: string): Date | null {
  const m = LOCAL.exec(text.trim())
  if (!m) return null
  const [, y, mo, d, h, mi, s] = m.map(Number) as number[]
  const date = new Date(y!, mo! - 1, d!, h!, mi!, s || 0)
  return Number.isNaN(date.getTime()) ? null : date
}

/** When access ends, as ISO text in UTC; null for no end. */
export function accessExpiresAt(song: Pick<PendingSong, 'window' | 'customAt'>, now: Date): string | null {
  switch (song.window) {
    case '24h':
      return new Date(now.getTime() + 24 * HOUR_MS).toISOString()
    case '7d':
      return new Date(now.getTime() + 168 * HOUR_MS).toISOString()
    case 'custom':
      return localMoment(song.customAt)?.toISOString() ?? null
    default:
      return null
  }
}

/** "expires Mar 5 · forwardable", "no expiry · locked". */
export function expiryLine(a: Pick<MessageAttachment, 'accessExpiresAt' | 'allowReshare'>, now: Date = new Date()): string {
  const when = a.accessExpiresAt ? `expires ${formatDate(a.accessExpiresAt, now)}` : 'no expiry'
  return `${when}${a.allowReshare ? ' · forwardable' : ' · locked'}`
}
