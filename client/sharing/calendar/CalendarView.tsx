import { memo, useMemo, useState, type CSSProperties } from 'react'
import { useQuery } from '@tanstack/react-query'
import { ChevronLeft, ChevronRight, Plus } from 'lucide-react'
import { queries, type CalendarEvent } from '../../service'
import { Button } from '../../kit/Button'
import { Chip } from '../../kit/Chip'
import { cx } from '../../kit/cx'
import { isEditable } from './editor'
import { EventEditor } from './EventEditor'
import { CalendarFeedButton } from './CalendarFeedDialog'
import { GoogleSyncButton } from './GoogleSyncButton'
import {
  EVENT_TYPES,
  WEEKDAY_NAMES,
  addMonths,
  agendaDate,
  agendaEvents,
  dayOf,
  eventColor,
  eventsByDay,
  localDayKey,
  monthGrid,
  monthOf,
  monthTitle,
  visibleEvents,
  type GridDay,
  type MonthRef,
} from './month'

// The member's calendar: a month grid or the agenda, filtered by type, with the editor.
// Every part of its state starts afresh each time it is shown.

type EditorTarget = { event: CalendarEvent } | { day: string } | null

const NO_EVENTS: CalendarEvent[] = []

const ENTRY_LOOK =
  'block w-full truncate rounded border-l-[3px] border-l-(--entry) bg-[color-mix(in_srgb,var(--entry)_20%,transparent)] px-1.5 py-0.5 text-left text-[11.5px] text-ink hover:brightness-110'

function EntryChip({ event, onOpen }: { event: CalendarEvent; onOpen: (event: CalendarEvent) => void }) {
  const editable = isEditable(event)
  return (
    <button
      type="button"
      title={event.title}
      onClick={() => onOpen(event)}
      data-testid="calendar-entry"
      className={editable ? ENTRY_LOOK : `${ENTRY_LOOK} cursor-default`}
      style={{ '--entry': eventColor(event) } as CSSProperties}
    >
      {event.title}
    </button>
  )
}

const DayCell = memo(function DayCell({
  day,
  today,
  events,
  onAdd,
  onOpen,
}: {
  day: GridDay
  today: boolean
  events: readonly CalendarEvent[] | undefined
  onAdd: (day: string) => void
  onOpen: (event: CalendarEvent) => void
}) {
  return (
    <div
      data-day={day.key}
      className={cx('group relative min-h-[104px] border-r border-b border-line p-1.5', !day.inMonth && 'bg-surface/40')}
    >
      <div className="flex items-center justify-between">
        <span
          className={cx(
            'flex h-6 min-w-6 items-center justify-center rounded-full px-1 text-[12px] tabular-nums',
            today ? 'bg-accent font-semibold text-accent-ink' : day.inMonth ? 'text-ink-2' : 'text-ink-3 opacity-60',
          )}
          aria-current={today ? 'date' : undefined}
        >
          {day.day}
        </span>
        <button
          type="button"
          onClick={() => onAdd(day.key)}
          aria-label="Add event"
          title="Add event"
          className="flex h-6 w-6 items-center justify-center rounded text-ink-3 opacity-0 group-hover:opacity-100 hover:bg-hover hover:text-ink focus:opacity-100"
        >
          <Plus size={13} aria-hidden="true" />
        </button>
      </div>
      {/* Chips keyed by place as well: the next month's entries take over the same buttons. */}
      <div className="mt-1 flex flex-col gap-0.5">
        {events?.map((e, i) => (
          <EntryChip key={i} event={e} onOpen={onOpen} />
        ))}
      </div>
    </div>
  )
})

function MonthGrid({
  month,
  events,
  todayKey,
  onAdd,
  onOpen,
}: {
  month: MonthRef
  events: readonly CalendarEvent[]
  todayKey: string
  onAdd: (day: string) => void
  onOpen: (event: CalendarEvent) => void
}) {
  const grid = useMemo(() => monthGrid(month), [month])
  const byDay = useMemo(() => eventsByDay(events), [events])
  return (
    <div className="overflow-hidden rounded-xl border border-line bg-raised" data-testid="month-grid">
      <div className="grid grid-cols-7 border-b border-line">
        {WEEKDAY_NAMES.map((d) => (
          <div key={d} className="px-2 py-1.5 text-[11.5px] font-medium text-ink-3">
            {d}
          </div>
        ))}
      </div>
      <div className="-mr-px -mb-px grid grid-cols-7">
        {/* Cells keyed by place: a month switch updates the 42 cells in place instead of rebuilding them. */}
        {grid.map((day, i) => (
          <DayCell key={i} day={day} today={day.key === todayKey} events={byDay.get(day.key)} onAdd={onAdd} onOpen={onOpen} />
        ))}
      </div>
    </div>
  )
}

function Agenda({ events, todayKey, onOpen }: { events: readonly CalendarEvent[]; todayKey: string; onOpen: (e: CalendarEvent) => void }) {
  const list = useMemo(() => agendaEvents(events, todayKey), [events, todayKey])
  if (list.length === 0) return <p className="py-12 text-center text-[13px] text-ink-3">Nothing coming up. Add an event to get started.</p>
  return (
    <ul className="overflow-hidden rounded-xl border border-line bg-raised" data-testid="agenda">
      {list.map((e) => (
        <li key={e.id} className="border-b border-line last:border-b-0">
          <button
            type="button"
            onClick={() => onOpen(e)}
            className={cx('flex w-full items-center gap-3 px-4 py-2.5 text-left', isEditable(e) ? 'hover:bg-hover' : 'cursor-default')}
          >
            <span className="h-2.5 w-2.5 shrink-0 rounded-full" style={{ backgroundColor: eventColor(e) }} aria-hidden="true" />
            <span className="min-w-0 flex-1">
              <span className="block truncate text-[13px] text-ink">{e.title}</span>
              {e.client && <span className="block truncate text-[12px] text-ink-3">{e.client}</span>}
            </span>
            <span className="shrink-0 text-[12px] text-ink-2 tabular-nums">{agendaDate(dayOf(e))}</span>
          </button>
        </li>
      ))}
    </ul>
  )
}

export function CalendarView() {
  const { data } = useQuery(queries.calendar())
  const events = Array.isArray(data) ? data : NO_EVENTS
  const [month, setMonth] = useState<MonthRef>(() => monthOf(new Date()))
  const [view, setView] = useState<'month' | 'agenda'>('month')
  const [hidden, setHidden] = useState<ReadonlySet<string>>(() => new Set())
  const [target, setTarget] = useState<EditorTarget>(null)
  const todayKey = localDayKey(new Date())
  const visible = useMemo(() => visibleEvents(events, hidden), [events, hidden])
  const onAdd = useMemo(() => (day: string) => setTarget({ day }), [])
  const onOpen = useMemo(() => (event: CalendarEvent) => {
    if (isEditable(event)) setTarget({ event })
  }, [])
  const toggleType = (id: string) =>
    setHidden((h) => {
      const next = new Set(h)
      if (!next.delete(id)) next.add(id)
      return next
    })

  return (
    <div className="flex flex-col gap-4" data-testid="calendar-view">
      <div className="flex flex-wrap items-center gap-2">
        <h2 className="mr-2 text-[22px] font-semibold tracking-tight text-ink">{monthTitle(month)}</h2>
        <Button size="sm" variant="ghost" aria-label="Previous month" title="Previous month" onClick={() => setMonth((m) => addMonths(m, -1))}>
          <ChevronLeft size={15} aria-hidden="true" />
        </Button>
        <Button size="sm" variant="ghost" aria-label="Next month" title="Next month" onClick={() => setMonth((m) => addMonths(m, 1))}>
          <ChevronRight size={15} aria-hidden="true" />
        </Button>
        <Button size="sm" onClick={() => setMonth(monthOf(new Date()))}>
          Today
        </Button>
        <div className="ml-auto flex flex-wrap items-center gap-2">
          <CalendarFeedButton />
          <GoogleSyncButton />
          <div className="flex rounded-lg border border-line p-0.5" role="group" aria-label="View">
            {(['month', 'agenda'] as const).map((v) => (
              <button
                key={v}
                type="button"
                aria-pressed={view === v}
                onClick={() => setView(v)}
                className={cx('h-7 rounded-md px-2.5 text-[12.5px]', view === v ? 'bg-hover text-ink' : 'text-ink-3 hover:text-ink')}
              >
                {v}
              </button>
            ))}
          </div>
          <Button size="sm" variant="primary" onClick={() => setTarget({ day: todayKey })}>
            <Plus size={14} aria-hidden="true" />
            Event
          </Button>
        </div>
      </div>
      <div className="flex flex-wrap gap-1.5" role="group" aria-label="Types">
        {EVENT_TYPES.map((t) => (
          <Chip key={t.id} color={t.color} active={!hidden.has(t.id)} onClick={() => toggleType(t.id)} className={hidden.has(t.id) ? 'opacity-45' : undefined}>
            {t.label}
          </Chip>
        ))}
      </div>
      {view === 'month' ? (
        <MonthGrid month={month} events={visible} todayKey={todayKey} onAdd={onAdd} onOpen={onOpen} />
      ) : (
        <Agenda events={visible} todayKey={todayKey} onOpen={onOpen} />
      )}
      {target && (
        <EventEditor
          event={'event' in target ? target.event : null}
          day={'day' in target ? target.day : todayKey}
          onClose={() => setTarget(null)}
        />
      )}
    </div>
  )
}

/** The main window's page "/calendar": the view under the page's own heading. */
export function CalendarPage() {
  return (
    <>
      <h1 className="sr-only">Calendar</h1>
      <CalendarView />
    </>
  )
}
