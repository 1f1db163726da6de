import type { Notification } from '../../service'
import { jsonSetting, type LocalSetting } from '../../kit/localSetting'

// Which notifications have already popped up in this window, and which pop-ups are on
// screen. Pure transitions; the window keeps one state (see `toastStore.ts`).

/** Each pop-up closes by itself this long after it is shown. */
export const TOAST_MS = 3000
/** Pop-ups on screen at once. */
export const MAX_TOASTS = 4
/** New notifications of one load that pop up; the rest are only marked seen. */
export const TOASTS_PER_LOAD = 3
/** Ids kept in the stored seen list, the most recently added. */
export const SEEN_LIMIT = 300

const isTextList = (value: unknown): value is string[] => Array.isArray(value) && value.every((v) => typeof v === 'string')

export const seenSetting: LocalSetting<string[]> = jsonSetting('vaelo-toast-seen', [], isTextList)

export interface ToastState {
  /** Ids already shown or taken as known, oldest first; null until the window's first network load. */
  seen: readonly string[] | null
  /** Pop-ups on screen, newest first. */
  shown: readonly Notification[]
}

export const EMPTY_TOASTS: ToastState = { seen: null, shown: [] }

export interface NotificationLoad {
  list: readonly Notification[]
  /**
   * Whether the list came from the service in this window. A list restored from the saved
   * cache is older than the window: taking it as the baseline would make everything that
   * arrived while the program was closed pop up with the first network load.
   */
  fromNetwork: boolean
}

function appendSeen(seen: readonly string[], ids: readonly string[]): string[] {
  const known = new Set(seen)
  const next = [...seen]
  for (const id of ids) {
    if (known.has(id)) continue
    known.add(id)
    next.push(id)
  }
  return next.length > SEEN_LIMIT ? next.slice(next.length - SEEN_LIMIT) : next
}

/**
 * One load of the notifications. The first network load makes the baseline (the stored list
 * plus everything loaded, no pop-up); each later load pops up the first three unseen ones in
 * front of those on screen. `store` says whether the seen list changed and must be written.
 */
export function receiveLoad(
  state: ToastState,
  load: NotificationLoad,
  stored: readonly string[],
): { state: ToastState; store: boolean } {
  if (!load.fromNetwork) return { state, store: false }
  const ids = load.list.map((n) => n.id)
  if (state.seen === null) return { state: { ...state, seen: appendSeen(stored, ids) }, store: true }
  const known = new Set(state.seen)
  const fresh: Notification[] = []
  const freshIds = new Set<string>()
  for (const n of load.list) {
    if (known.has(n.id) || freshIds.has(n.id)) continue
    freshIds.add(n.id)
    fresh.push(n)
  }
  if (fresh.length === 0) return { state, store: false }
  const shown = [...fresh.slice(0, TOASTS_PER_LOAD), ...state.shown.filter((t) => !freshIds.has(t.id))].slice(0, MAX_TOASTS)
  return { state: { seen: appendSeen(state.seen, [...freshIds]), shown }, store: true }
}

export function dismissToast(state: ToastState, id: string): ToastState {
  return state.shown.some((t) => t.id === id) ? { ...state, shown: state.shown.filter((t) => t.id !== id) } : state
}
