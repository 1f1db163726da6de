// Whole-list fields (tags) are sent whole: two quick changes sent side by side could be stored
// in the wrong order, and the second would be built on a list that lacks the first. So one
// save per track field is in flight at a time; changes made meanwhile wait, and only the
// newest of them is sent.

export interface LatestSaver<T> {
  /** Sends `value` now, or after the save in flight, replacing any change still waiting. */
  save(value: T): void
  /** The newest value not yet answered (sent or waiting); undefined when all are answered. */
  pending(): T | undefined
}

export function createLatestSaver<T>(
  send: (value: T) => Promise<unknown>,
  onIdle: () => void = () => {},
  /** Whether a change waits for the one in flight; offline the change queue keeps the order. */
  hold: () => boolean = () => true,
): LatestSaver<T> {
  let inFlight = 0
  let waiting: { value: T } | null = null
  let latest: { value: T } | null = null
  const run = (value: T) => {
    inFlight++
    send(value)
      .catch(() => {})
      .finally(() => {
        inFlight--
        if (inFlight > 0) return
        if (waiting) {
          const next = waiting.value
          waiting = null
          run(next)
        } else {
          latest = null
          onIdle()
        }
      })
  }
  return {
    save(value) {
      latest = { value }
      if (inFlight > 0 && hold()) waiting = { value }
      else run(value)
    },
    pending: () => latest?.value,
  }
}

const savers = new Map<string, LatestSaver<unknown>>()

/** The one saver of a track's field, shared by every screen that edits it. */
export function fieldSaver<T>(key: string, send: (value: T) => Promise<unknown>, onIdle: () => void, hold?: () => boolean): LatestSaver<T> {
  let saver = savers.get(key) as LatestSaver<T> | undefined
  if (!saver) {
    saver = createLatestSaver<T>(
      send,
      () => {
        savers.delete(key)
        onIdle()
      },
      hold,
    )
    savers.set(key, saver as LatestSaver<unknown>)
  }
  return saver
}

/** What a field shows while its saves are unanswered. */
export function pendingValue<T>(key: string): T | undefined {
  return savers.get(key)?.pending() as T | undefined
}
