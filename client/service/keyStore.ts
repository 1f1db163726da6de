// The connection key lives in this window's local storage; each app (desktop, calendar)
// has web data of its own and so its own key. Storage failures never escape.

export const KEY_STORAGE_KEY = 'vaelo-desktop-key'

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null
  } catch {
    return null
  }
}

export const ConnectionKeyStore = {
  readKey(): string | null {
    try {
      const value = storage()?.getItem(KEY_STORAGE_KEY)
      return value ? value : null
    } catch {
      return null
    }
  },
  saveKey(key: string): void {
    try {
      storage()?.setItem(KEY_STORAGE_KEY, key)
    } catch {
      // A full or blocked storage keeps the key for this session only.
    }
  },
  clearKey(): void {
    try {
      storage()?.removeItem(KEY_STORAGE_KEY)
    } catch {
      // Nothing more can be done; the next read still tolerates the leftover.
    }
  },
}
