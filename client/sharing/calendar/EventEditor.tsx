import { useRef, useState } from 'react'
import { useApiMutation, type CalendarEvent } from '../../service'
import { Button } from '../../kit/Button'
import { Chip } from '../../kit/Chip'
import { Dialog } from '../../kit/Dialog'
import { EDITABLE_TYPES, REMINDER_CHOICES, canSave, eventBody, initialFields, type EditorFields } from './editor'
import { EVENT_TYPES } from './month'

// Adds an entry on a day, or edits or deletes one of the member's own. A failed request
// keeps the dialog open as it was.

const FIELD =
  'h-9 w-full rounded-lg border border-line bg-surface px-3 text-[13px] text-ink outline-none placeholder:text-ink-3 focus:border-accent'

export function EventEditor({ event, day, onClose }: { event: CalendarEvent | null; day: string; onClose: () => void }) {
  const [fields, setFields] = useState<EditorFields>(() => initialFields(event, day))
  const title = useRef<HTMLInputElement>(null)
  const create = useApiMutation('createCalendarEvent')
  const update = useApiMutation('updateCalendarEvent')
  const remove = useApiMutation('deleteCalendarEvent')
  const busy = create.isPending || update.isPending || remove.isPending
  const set = (change: Partial<EditorFields>) => setFields((f) => ({ ...f, ...change }))

  const save = () => {
    if (busy || !canSave(fields)) return
    const body = eventBody(fields, event)
    // Waiting for the connection, the event is kept and the calendar shows it once answered.
    if (event) update.mutate([event.id, body], { onSuccess: onClose, onQueued: onClose, onError: () => {} })
    else create.mutate([body], { onSuccess: onClose, onQueued: onClose, onError: () => {} })
  }

  return (
    <Dialog
      onClose={onClose}
      title={event ? 'Edit event' : 'New event'}
      initialFocus={title}
      footer={
        <>
          {event && (
            <Button
              variant="danger"
              className="mr-auto"
              disabled={busy}
              onClick={() => remove.mutate([event.id], { onSuccess: onClose, onQueued: onClose, onError: () => {} })}
            >
              Delete
            </Button>
          )}
          <Button variant="ghost" onClick={onClose}>
            Cancel
          </Button>
          <Button variant="primary" disabled={busy || !canSave(fields)} onClick={save}>
            {create.isPending || update.isPending ? 'Saving…' : event ? 'Save' : 'Add'}
          </Button>
        </>
      }
    >
      <form
        className="flex flex-col gap-3.5"
        onSubmit={(e) => {
          e.preventDefault()
          save()
        }}
      >
        <input ref={title} value={fields.title} onChange={(e) => set({ title: e.target.value })} placeholder="Title" aria-label="Title" className={FIELD} />
        <div className="flex flex-wrap gap-1.5" role="group" aria-label="Type">
          {EVENT_TYPES.filter((t) => (EDITABLE_TYPES as readonly string[]).includes(t.id)).map((t) => (
            <Chip key={t.id} color={t.color} active={fields.type === t.id} onClick={() => set({ type: t.id })}>
              {t.label}
            </Chip>
          ))}
        </div>
        <input
          type="date"
          value={fields.date}
          onChange={(e) => set({ date: e.target.value })}
          aria-label="Date"
          className={FIELD}
        />
        <input
          value={fields.client}
          onChange={(e) => set({ client: e.target.value })}
          placeholder="Client / artist (optional)"
          aria-label="Client / artist (optional)"
          className={FIELD}
        />
        <label className="flex flex-col gap-1.5 text-[12px] text-ink-3">
          Remind me
          <select
            value={fields.reminder === null ? '' : String(fields.reminder)}
            onChange={(e) => set({ reminder: e.target.value === '' ? null : Number(e.target.value), reminderTouched: true })}
            className={FIELD}
          >
            {REMINDER_CHOICES.map((c) => (
              <option key={c.label} value={c.days === null ? '' : String(c.days)}>
                {c.label}
              </option>
            ))}
          </select>
        </label>
        <textarea
          value={fields.notes}
          onChange={(e) => set({ notes: e.target.value })}
          placeholder="Notes (optional)"
          aria-label="Notes (optional)"
          rows={2}
          className="w-full resize-none rounded-lg border border-line bg-surface px-3 py-2 text-[13px] text-ink outline-none placeholder:text-ink-3 focus:border-accent"
        />
        <button type="submit" hidden />
      </form>
    </Dialog>
  )
}
