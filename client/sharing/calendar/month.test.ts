import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { addMonths, agendaDate, agendaEvents, dayOf, eventColor, eventsByDay, localDayKey, monthGrid, monthTitle, visibleEvents } from './month'

// Time zones matter here only through the local clock; each case sets the one it names.
const savedTz = process.env.TZ
function inZone(tz: string) {
  process.env.TZ = tz
}
afterEach(() => {
  process.env.TZ = savedTz
})

describe('month grid', () => {
  beforeEach(() => inZone('America/New_York'))

  it('March 2025 in New York: 42 days from Sun Feb 23, each once, across the DST night', () => {
    const grid = monthGrid({ year: 2025, month: 2 })
    expect(grid).toHaveLength(42)
    expect(grid[0]).toEqual({ key: '2025-02-23', day: 23, inMonth: false })
    expect(grid[6].key).toBe('2025-03-01')
    // 9 March 2025 has 23 hours in New York: the next cell is still the 10th.
    expect(grid.slice(14, 17).map((d) => d.key)).toEqual(['2025-03-09', '2025-03-10', '2025-03-11'])
    expect(grid[41]).toEqual({ key: '2025-04-05', day: 5, inMonth: false })
    expect(new Set(grid.map((d) => d.key)).size).toBe(42)
    expect(grid.filter((d) => d.inMonth)).toHaveLength(31)
  })

  it.each([
    // [year, month(0-based), first cell, last cell]
    [2026, 1, '2026-02-01', '2026-03-14'], // February 2026 begins on a Sunday
    [2025, 10, '2025-10-26', '2025-12-06'], // November: the DST night falls in the first week
    [2024, 1, '2024-01-28', '2024-03-09'], // a leap February
    [2025, 11, '2025-11-30', '2026-01-10'], // across the year
  ])('%i-%i runs %s … %s', (year, month, first, last) => {
    const grid = monthGrid({ year, month })
    expect(grid[0].key).toBe(first)
    expect(grid[41].key).toBe(last)
    for (let i = 1; i < grid.length; i++) expect(grid[i].key > grid[i - 1].key).toBe(true)
  })

  it('steps months across years and names them', () => {
    expect(addMonths({ year: 2025, month: 0 }, -1)).toEqual({ year: 2024, month: 11 })
    expect(addMonths({ year: 2025, month: 11 }, 1)).toEqual({ year: 2026, month: 0 })
    expect(monthTitle({ year: 2025, month: 2 })).toBe('March 2025')
  })

  it('takes today from the local clock', () => {
    inZone('America/Los_Angeles')
    expect(localDayKey(new Date('2025-03-05T07:30:00Z'))).toBe('2025-03-04') // 23:30 the day before
  })
})

describe('entries', () => {
  const events = [
    { id: 'a', type: 'tour', startDate: '2025-03-04T23:30:00Z', color: null },
    { id: 'b', type: 'deadline', startDate: '2025-03-04', color: '#123456' },
    { id: 'c', type: 'nonsense', startDate: '2025-03-06', color: null },
  ]

  it('places an entry by its first ten characters whatever the zone', () => {
    inZone('Asia/Tokyo')
    expect(eventsByDay(events).get('2025-03-04')?.map((e) => e.id)).toEqual(['a', 'b'])
    expect(dayOf(events[0])).toBe('2025-03-04')
  })

  it('hides and shows a type', () => {
    expect(visibleEvents(events, new Set(['tour'])).map((e) => e.id)).toEqual(['b', 'c'])
    expect(visibleEvents(events, new Set()).map((e) => e.id)).toEqual(['a', 'b', 'c'])
  })

  it.each([
    [{ type: 'tour', color: null }, '#22c55e'],
    [{ type: 'tour', color: '#123456' }, '#123456'],
    [{ type: 'unknown', color: undefined }, '#6366f1'],
  ])('colour of %o is %s', (e, colour) => expect(eventColor(e)).toBe(colour))
})

describe('agenda in Los Angeles', () => {
  beforeEach(() => inZone('America/Los_Angeles'))

  it('lists today on, by start, at most 60, dated from the day key', () => {
    const today = localDayKey(new Date('2025-03-05T07:30:00Z')) // Tue 4 Mar, 23:30 local
    const list = [
      { id: 'yesterday', startDate: '2025-03-03' },
      // 18:00 on the 4th in Los Angeles, but the grid puts it on the 5th: so does the agenda.
      { id: 'late', startDate: '2025-03-05T02:00:00Z' },
      { id: 'today', startDate: '2025-03-04' },
      ...Array.from({ length: 70 }, (_, i) => ({ id: `later${i}`, startDate: `2025-04-${String((i % 28) + 1).padStart(2, '0')}` })),
    ]
    const agenda = agendaEvents(list, today)
    expect(agenda).toHaveLength(60)
    expect(agenda.slice(0, 2).map((e) => e.id)).toEqual(['today', 'late'])
    expect(agenda.some((e) => e.id === 'yesterday')).toBe(false)
    expect(agendaDate(dayOf(agenda[0]))).toBe('Tue, Mar 4')
    expect(agendaDate(dayOf(agenda[1]))).toBe('Wed, Mar 5')
  })

  it('reads text that is no day as typed', () => {
    expect(agendaDate('soon')).toBe('soon')
  })
})
