import type { CalendarEvent } from '../../service'

// Day keys, the month grid and the agenda. A day key is a local date written "YYYY-MM-DD";
// an entry's day is the first ten characters of its `startDate`, whatever its time.
// Days are counted on the calendar (year, month, day), never by adding 86,400,000 ms,
// which lands on the wrong day or twice on one across a daylight-saving night.

export interface EventType {
  id: string
  label: string
  color: string
}

export const EVENT_TYPES: readonly EventType[] = [
  { id: 'release', label: 'Release', color: '#6366f1' },
  { id: 'deadline', label: 'Deliverable', color: '#f59e0b' },
  { id: 'tour', label: 'Touring', color: '#22c55e' },
  { id: 'followup', label: 'Follow-up', color: '#06b6d4' },
  { id: 'custom', label: 'Other', color: '#a855f7' },
]

export const MONTH_NAMES = [
  'January',
  'February',
  'March',
  'April',
  'May',
  'June',
  'July',
  'August',
  'September',
  'October',
  'November',
  'December',
] as const

export const WEEKDAY_NAMES = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'] as const

export const GRID_DAYS = 42
export const AGENDA_LIMIT = 60

/** A month of the calendar; `month` counts from 0 (January). */
export interface MonthRef {
  year: number
  month: number
}

const pad = (n: number, width = 2) => String(n).padStart(width, '0')

export function keyOf(year: number, month: number, day: number): string {
  return `${pad(year, 4)}-${pad(month + 1)}-${pad(day)}`
}

/** The local day of a moment (today's key from the local clock). */
export function localDayKey(date: Date): string {
  return keyOf(date.getFullYear(), date.getMonth(), date.getDate())
}

export function monthOf(date: Date): MonthRef {
  return { year: date.getFullYear(), month: date.getMonth() }
}

export function addMonths(ref: MonthRef, delta: number): MonthRef {
  const index = ref.year * 12 + ref.month + delta
  return { year: Math.floor(index / 12), month: ((index % 12) + 12) % 12 }
}

export function monthTitle(ref: MonthRef): string {
  return `${MONTH_NAMES[ref.month]} ${ref.year}`
}

export interface GridDay {
  key: string
  day: number
  inMonth: boolean
}

/**
 * Six weeks from the Sunday on or before the month's first day. The dates are worked out
 * on a UTC calendar, which has no daylight-saving nights, and read back as plain dates.
 */
export function monthGrid(ref: MonthRef): GridDay[] {
  const first = new Date(Date.UTC(ref.year, ref.month, 1))
  first.setUTCFullYear(ref.year) // years below 100 are not taken for 19xx
  const lead = first.getUTCDay()
  const days: GridDay[] = []
  for (let i = 0; i < GRID_DAYS; i++) {
    const d = new Date(first.getTime())
    d.setUTCDate(1 - lead + i)
    days.push({
      key: keyOf(d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate()),
      day: d.getUTCDate(),
      inMonth: d.getUTCMonth() === ref.month,
    })
  }
  return days
}

/** An entry's day: the first ten characters of its `startDate`. */
export function dayOf(event: Pick<CalendarEvent, 'startDate'>): string {
  return typeof event.startDate === 'string' ? event.startDate.slice(0, 10) : ''
}

export function eventColor(event: Pick<CalendarEvent, 'color' | 'type'>): string {
  return event.color || EVENT_TYPES.find((t) => t.id === event.type)?.color || '#6366f1'
}

export function visibleEvents<T extends Pick<CalendarEvent, 'type'>>(events: readonly T[], hidden: ReadonlySet<string>): T[] {
  return hidden.size === 0 ? [...events] : events.filter((e) => !hidden.has(e.type))
}

/** The entries of each day, in list order; days without entries are absent. */
export function eventsByDay<T extends Pick<CalendarEvent, 'startDate'>>(events: readonly T[]): Map<string, T[]> {
  const byDay = new Map<string, T[]>()
  for (const e of events) {
    const key = dayOf(e)
    const list = byDay.get(key)
    if (list) list.push(e)
    else byDay.set(key, [e])
  }
  return byDay
}

/** Entries from today on, by `startDate` as text, at most 60. */
export function agendaEvents<T extends Pick<CalendarEvent, 'startDate'>>(events: readonly T[], todayKey: string): T[] {
  return events
    .filter((e) => dayOf(e) >= todayKey)
    .sort((a, b) => (a.startDate < b.startDate ? -1 : a.startDate > b.startDate ? 1 : 0))
    .slice(0, AGENDA_LIMIT)
}

const agendaFormat = new Intl.DateTimeFormat('en-US', { weekday: 'short', month: 'short', day: 'numeric', timeZone: 'UTC' })

/**
 * "Tue, Mar 4": the date of the day key the grid uses, so a timed entry reads on the day its
 * cell shows it, near midnight too. Text that is no day reads as typed.
 */
export function agendaDate(dayKey: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(dayKey)
  if (!m) return dayKey
  const date = new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])))
  date.setUTCFullYear(Number(m[1]))
  return Number.isNaN(date.getTime()) ? dayKey : agendaFormat.format(date)
}
