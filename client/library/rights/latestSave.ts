// Saves that replace a whole list or record (credits, splits, clearance, release details).
// Two quick changes sent side by side could be stored in either order, leaving the older
// one in place; so each record field has at most one save in flight, a later change waits
// for it, and of several waiting changes only the newest is ever sent.

export type SaveOutcome = 'saved' | 'failed' | 'superseded'

interface Slot<T> {
  inFlight: { value: T } | null
  waiting: { value: T; done: (o: SaveOutcome) => void } | null
  /** The outcome of the last save that finished. */
  last: 'saved' | 'failed' | null
}

export interface LatestSaver<T> {
  /** Sends now, or after the save in flight; resolves with what became of this value. */
  save(key: string, value: T): Promise<SaveOutcome>
  /** A save for this key is in flight or waiting. */
  busy(key: string): boolean
  /** The newest value handed over and not yet finished (waiting, else in flight). */
  latest(key: string): T | undefined
  /** How the last finished save of this key went. */
  lastOutcome(key: string): 'saved' | 'failed' | null
  /** Called on every change of any key; returns the unsubscribe. */
  subscribe(listener: () => void): () => void
  /** Bumped on every change, for `useSyncExternalStore`. */
  version(): number
}

export function createLatestSaver<T>(send: (key: string, value: T) => Promise<unknown>): LatestSaver<T> {
  const slots = new Map<string, Slot<T>>()
  const listeners = new Set<() => void>()
  let version = 0
  const changed = () => {
    version++
    for (const l of [...listeners]) l()
  }
  const slot = (key: string) => {
    let s = slots.get(key)
    if (!s) slots.set(key, (s = { inFlight: null, waiting: null, last: null }))
    return s
  }

  function start(key: string, s: Slot<T>, value: T, done: (o: SaveOutcome) => void) {
    s.inFlight = { value }
    changed()
    let sent: Promise<unknown>
    try {
      sent = Promise.resolve(send(key, value))
    } catch (e) {
      sent = Promise.reject(e)
    }
    sent.then(
      () => finish(key, s, 'saved', done),
      () => finish(key, s, 'failed', done),
    )
  }

  function finish(key: string, s: Slot<T>, outcome: 'saved' | 'failed', done: (o: SaveOutcome) => void) {
    s.inFlight = null
    s.last = outcome
    const next = s.waiting
    s.waiting = null
    if (next) start(key, s, next.value, next.done)
    else changed()
    done(outcome)
  }

  return {
    save(key, value) {
      return new Promise<SaveOutcome>((done) => {
        const s = slot(key)
        if (!s.inFlight) return start(key, s, value, done)
        s.waiting?.done('superseded')
        s.waiting = { value, done }
        changed()
      })
    },
    busy: (key) => Boolean(slots.get(key)?.inFlight),
    latest(key) {
      const s = slots.get(key)
      return s?.waiting ? s.waiting.value : s?.inFlight?.value
    },
    lastOutcome: (key) => slots.get(key)?.last ?? null,
    subscribe(listener) {
      listeners.add(listener)
      return () => listeners.delete(listener)
    },
    version: () => version,
  }
}
