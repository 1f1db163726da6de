// A small observable state container: one state record, shallow merges, and
// subscribers told of every change with the new and the previous record.

export type Listener<S> = (state: S, previous: S) => void
export type Update<S> = Partial<S> | ((state: S) => Partial<S> | S)

export interface ObservableStore<S> {
  getState(): S
  setState(update: Update<S>): void
  subscribe(listener: Listener<S>): () => void
}

export function createStore<S extends object>(initial: S): ObservableStore<S> {
  let state = initial
  const listeners = new Set<Listener<S>>()
  return {
    getState: () => state,
    setState(update) {
      const partial = typeof update === 'function' ? update(state) : update
      if (partial === state) return
      const previous = state
      state = { ...state, ...partial }
      for (const listener of [...listeners]) listener(state, previous)
    },
    subscribe(listener) {
      listeners.add(listener)
      return () => {
        listeners.delete(listener)
      }
    },
  }
}
