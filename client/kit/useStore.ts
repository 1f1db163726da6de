import { useSyncExternalStore } from 'react'
import type { ObservableStore } from './store'

// Subscribes a component to one selection of a store; it re-renders only when
// that selection changes (compared with Object.is).
export function useStore<S, T>(store: ObservableStore<S>, select: (state: S) => T): T {
  return useSyncExternalStore(
    store.subscribe,
    () => select(store.getState()),
    () => select(store.getState()),
  )
}
