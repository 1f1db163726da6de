// The thread's layout: day labels between local calendar days, runs of one sender's
// messages (name above the first, avatar and time beside and under the last), the
// "Read" mark on the member's latest message, and the time line's text.
import type { Message } from '../../service'
import { formatDate } from '../../kit/format'

const pad = (n: number) => String(n).padStart(2, '0')

/** The local calendar day of an instant, "2025-03-09"; "" for no time at all. */
export function localDayKey(iso: string): string {
  const d = new Date(iso)
  if (Number.isNaN(d.getTime())) return ''
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`
}

/**
 * "3:05 PM" in local time, the way en-US writes it (with ICU's narrow no-break space before
 * AM/PM). Built by hand: a thread of a thousand messages would otherwise build a thousand
 * formatters.
 */
export function timeText(iso: string): string {
  const d = new Date(iso)
  if (Number.isNaN(d.getTime())) return ''
  const h = d.getHours()
  return `${h % 12 === 0 ? 12 : h % 12}:${pad(d.getMinutes())}\u202f${h < 12 ? 'AM' : 'PM'}`
}

export type ThreadRow =
  | { kind: 'day'; key: string; label: string }
  | {
      kind: 'message'
      key: string
      message: Message
      /** The sender's name above the bubble: groups only, others' messages, first of a run. */
      showName: boolean
      /** The avatar beside it: others' messages, last of a run. */
      showAvatar: boolean
      /** The time line under it: last of a run, or the message that carries " · Read". */
      showTime: boolean
      read: boolean
    }

function sameRun(a: Message, b: Message, dayA: string, dayB: string): boolean {
  return !a.deleted && !b.deleted && a.mine === b.mine && (a.senderUsername ?? null) === (b.senderUsername ?? null) && dayA === dayB
}

/** The member's latest message that is not deleted, when the other side has read it. */
export function lastReadId(messages: readonly Message[]): string | null {
  for (let i = messages.length - 1; i >= 0; i--) {
    const m = messages[i]!
    if (m.mine && !m.deleted) return m.readAt ? m.id : null
  }
  return null
}

export function layoutThread(messages: readonly Message[], isGroup: boolean): ThreadRow[] {
  const rows: ThreadRow[] = []
  const days = messages.map((m) => localDayKey(m.createdAt))
  const read = lastReadId(messages)
  for (let i = 0; i < messages.length; i++) {
    const m = messages[i]!
    const day = days[i]!
    if (i === 0 || day !== days[i - 1]) rows.push({ kind: 'day', key: `day-${day}-${i}`, label: formatDate(day) })
    const first = i === 0 || !sameRun(messages[i - 1]!, m, days[i - 1]!, day)
    const last = i === messages.length - 1 || !sameRun(m, messages[i + 1]!, day, days[i + 1]!)
    rows.push({
      kind: 'message',
      key: m.id,
      message: m,
      showName: isGroup && !m.mine && first,
      showAvatar: !m.mine && last,
      showTime: last || m.id === read,
      read: m.id === read,
    })
  }
  return rows
}

/** "3:05 PM · Edited · Read". */
export function timeLine(m: Pick<Message, 'createdAt' | 'editedAt'>, read: boolean): string {
  return `${timeText(m.createdAt)}${m.editedAt ? ' · Edited' : ''}${read ? ' · Read' : ''}`
}

/** The pinned strip: pinned messages still standing, with their text or "Attachment". */
export function pinnedLines(messages: readonly Message[]): { id: string; text: string }[] {
  return messages.filter((m) => m.pinned && !m.deleted).map((m) => ({ id: m.id, text: m.body?.trim() ? m.body : 'Attachment' }))
}

/** What the thread scrolls for: a new last message, not a new count (the service sends the newest thousand). */
export function lastMessageId(messages: readonly Message[] | undefined): string | null {
  return messages && messages.length > 0 ? messages[messages.length - 1]!.id : null
}
