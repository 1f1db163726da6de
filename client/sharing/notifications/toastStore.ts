import type { Notification } from '../../service'
import { createStore } from '../../kit/store'
import { EMPTY_TOASTS, dismissToast, receiveLoad, seenSetting, type ToastState } from './toasts'

// The window's one pop-up state. It lives as long as the window, not the toasts' component,
// which the shell re-mounts on a workspace switch: the switch must not take a new baseline.

/** Data older than this came from the saved cache, not from the service in this window. */
// Read from the same clock as the query's `dataUpdatedAt`.
const WINDOW_OPENED_AT = Date.now()

interface WindowToasts extends ToastState {
  /** The member the seen set was built for; another member starts a new baseline. */
  member: string | null
}

export const toastStore = createStore<WindowToasts>({ ...EMPTY_TOASTS, member: null })

export function takeNotifications(list: readonly Notification[], loadedAt: number, member: string | null): void {
  toastStore.setState((s) => {
    const base: WindowToasts = s.member === member ? s : { ...EMPTY_TOASTS, member }
    const next = receiveLoad(base, { list, fromNetwork: loadedAt >= WINDOW_OPENED_AT }, base.seen === null ? seenSetting.read() : [])
    if (next.store && next.state.seen) seenSetting.write([...next.state.seen])
    return next.state === base ? base : { ...next.state, member }
  })
}

export function closeToast(id: string): void {
  toastStore.setState((s) => {
    const next = dismissToast(s, id)
    return next === s ? s : { shown: next.shown }
  })
}
