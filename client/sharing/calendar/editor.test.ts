import { describe, expect, it } from 'vitest'
import type { CalendarEvent } from '../../service'
import { canSave, eventBody, initialFields } from './editor'

const entry: CalendarEvent = {
  id: 'evt_1',
  title: 'Mix due',
  type: 'deadline',
  color: null,
  startDate: '2025-03-04',
  client: 'Nova',
  notes: 'stems too',
  remindDaysBefore: [7, 1],
  source: 'event',
}

describe('editor body', () => {
  it('a new entry: defaults, trimmed text, blanks as null, reminder choices', () => {
    const fields = { ...initialFields(null, '2025-03-10'), title: '  Tour start ', client: '   ', notes: '' }
    expect(fields.type).toBe('deadline')
    expect(eventBody(fields, null)).toEqual({
      title: 'Tour start',
      type: 'deadline',
      startDate: '2025-03-10',
      client: null,
      notes: null,
      remindDaysBefore: [],
    })
    expect(eventBody({ ...fields, reminder: 7, reminderTouched: true }, null).remindDaysBefore).toEqual([7])
    expect(eventBody({ ...fields, reminder: 0, reminderTouched: true }, null).remindDaysBefore).toEqual([0])
  })

  it('editing keeps every reminder while the choice is untouched', () => {
    const fields = initialFields(entry, '2025-01-01')
    expect(fields.reminder).toBe(7)
    expect(eventBody({ ...fields, title: 'Mix v2 due' }, entry).remindDaysBefore).toEqual([7, 1])
    expect(eventBody({ ...fields, reminder: 3, reminderTouched: true }, entry).remindDaysBefore).toEqual([3])
    expect(eventBody({ ...fields, reminder: null, reminderTouched: true }, entry).remindDaysBefore).toEqual([])
  })

  it('a timed entry keeps its time unless its day changes', () => {
    const timed = { ...entry, startDate: '2025-03-04T23:30:00Z' }
    const fields = initialFields(timed, '')
    expect(fields.date).toBe('2025-03-04')
    expect(eventBody(fields, timed).startDate).toBe('2025-03-04T23:30:00Z')
    expect(eventBody({ ...fields, date: '2025-03-05' }, timed).startDate).toBe('2025-03-05')
  })

  it.each([
    ['', '2025-03-04', false],
    ['   ', '2025-03-04', false],
    ['x', '', false],
    ['x', '2025-03-04', true],
  ])('title %j on %j can save: %s', (title, date, ok) => {
    expect(canSave({ ...initialFields(null, date), title })).toBe(ok)
  })
})
