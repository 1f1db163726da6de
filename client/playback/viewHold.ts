// While a ready stored copy starts (from the click to its first sound), the player's views
// wait with their redraws, so the page's one thread starts loading the audio before it lays
// out and paints the new title and waveforms. Released when the output sounds or fails,
// and after `VIEW_HOLD_MS` at the latest. The engine listens ahead of the views (`lead`)
// and never waits, so a hold it asks for covers the very change that started the track.
import type { Listener, ObservableStore } from '../kit/store'

/** The longest the views wait for a stored copy to start sounding. */
export const VIEW_HOLD_MS = 150

type Timers = Pick<typeof globalThis, 'setTimeout' | 'clearTimeout'>

export interface ViewHold {
  hold(): void
  release(): void
  readonly held: boolean
  /** Runs `fn` at the release (at once when not held); one entry per key. */
  later(key: object, fn: () => void): void
  forget(key: object): void
}

export function createViewHold(timers: Timers = globalThis): ViewHold {
  let held = false
  let timer: ReturnType<typeof setTimeout> | null = null
  const due = new Map<object, () => void>()
  const release = () => {
    if (timer !== null) timers.clearTimeout(timer)
    timer = null
    if (!held) return
    held = false
    const calls = [...due.values()]
    due.clear()
    for (const call of calls) call()
  }
  return {
    get held() {
      return held
    },
    hold() {
      held = true
      if (timer !== null) timers.clearTimeout(timer)
      timer = timers.setTimeout(release, VIEW_HOLD_MS)
    },
    release,
    later(key, fn) {
      if (!held) fn()
      else if (!due.has(key)) due.set(key, fn)
    },
    forget(key) {
      due.delete(key)
    },
  }
}

/** A store seen two ways: `lead` listeners always hear at once, `view` listeners wait out a hold. */
export function gateStore<S>(store: ObservableStore<S>, hold: ViewHold): { lead: ObservableStore<S>; view: ObservableStore<S> } {
  const leads = new Set<Listener<S>>()
  const views = new Set<Listener<S>>()
  /** Each waiting view with the state it last saw. */
  const seen = new Map<Listener<S>, S>()
  store.subscribe((state, previous) => {
    for (const listener of [...leads]) listener(state, previous)
    for (const listener of [...views]) {
      if (!hold.held) {
        listener(state, previous)
        continue
      }
      if (!seen.has(listener)) seen.set(listener, previous)
      hold.later(listener, () => {
        const before = seen.get(listener) ?? previous
        seen.delete(listener)
        if (views.has(listener)) listener(store.getState(), before)
      })
    }
  })
  const facade = (set: Set<Listener<S>>): ObservableStore<S> => ({
    getState: store.getState,
    setState: store.setState,
    subscribe(listener) {
      set.add(listener)
      return () => {
        set.delete(listener)
        seen.delete(listener)
        hold.forget(listener)
      }
    },
  })
  return { lead: facade(leads), view: facade(views) }
}

/** The window's hold, shared by the player's and the playback status's views. */
export const viewHold = createViewHold()
