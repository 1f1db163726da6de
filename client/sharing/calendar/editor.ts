import type { CalendarEvent, CalendarEventInput } from '../../service'

// The event editor's choices and the body it sends.

export interface ReminderChoice {
  label: string
  /** Days before; null: no reminder. */
  days: number | null
}

export const REMINDER_CHOICES: readonly ReminderChoice[] = [
  { label: 'None', days: null },
  { label: 'Day of', days: 0 },
  { label: '1 day', days: 1 },
  { label: '3 days', days: 3 },
  { label: '1 week', days: 7 },
]

/** Types the editor offers: every type except releases, which come from the catalogue. */
export const EDITABLE_TYPES = ['deadline', 'tour', 'followup', 'custom'] as const
export const DEFAULT_TYPE = 'deadline'

export interface EditorFields {
  title: string
  type: string
  /** "YYYY-MM-DD" from the date field. */
  date: string
  client: string
  notes: string
  /** The chosen reminder; `reminderTouched` says whether the member changed it. */
  reminder: number | null
  reminderTouched: boolean
}

/** The fields an entry opens with (a new one on `day`). */
export function initialFields(event: CalendarEvent | null, day: string): EditorFields {
  const first = event?.remindDaysBefore?.[0]
  return {
    title: event?.title ?? '',
    type: event?.type ?? DEFAULT_TYPE,
    date: event ? event.startDate.slice(0, 10) : day,
    client: event?.client ?? '',
    notes: event?.notes ?? '',
    reminder: typeof first === 'number' ? first : null,
    reminderTouched: false,
  }
}

const orNull = (text: string) => {
  const t = text.trim()
  return t ? t : null
}

/**
 * The body of a save. An entry that came with several reminders keeps them all unless the
 * member picked another choice (the editor shows only the first).
 */
export function eventBody(fields: EditorFields, original: CalendarEvent | null): CalendarEventInput {
  const remindDaysBefore =
    original && !fields.reminderTouched && Array.isArray(original.remindDaysBefore)
      ? [...original.remindDaysBefore]
      : fields.reminder === null
        ? []
        : [fields.reminder]
  return {
    title: fields.title.trim(),
    type: fields.type,
    // A timed entry whose day was left alone keeps its time.
    startDate: original && original.startDate.slice(0, 10) === fields.date ? original.startDate : fields.date,
    client: orNull(fields.client),
    notes: orNull(fields.notes),
    remindDaysBefore,
  }
}

export function canSave(fields: EditorFields): boolean {
  return fields.title.trim() !== '' && /^\d{4}-\d{2}-\d{2}$/.test(fields.date)
}

export const isEditable = (event: Pick<CalendarEvent, 'source'>) => event.source === 'event'
