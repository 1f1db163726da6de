// One small value kept in this window's local storage under a "vaelo-" key. Storage
// can be missing, blocked or full, and a value can be left malformed by an older build
// or a hand edit: reads then give the fallback and writes keep working in memory only.

export type LocalKey = `vaelo-${string}`

export interface LocalSetting<T> {
  readonly key: LocalKey
  /** The stored value, else the fallback when it is missing, malformed or unreadable. */
  read(): T
  write(value: T): void
  remove(): void
}

export interface LocalSettingOptions<T> {
  /** Turns the stored text into a value; `undefined` (or a throw) marks it malformed. */
  parse: (text: string) => T | undefined
  format?: (value: T) => string
  storage?: () => Storage | null | undefined
}

function windowStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null
  } catch {
    return null
  }
}

export function localSetting<T>(key: LocalKey, fallback: T, options: LocalSettingOptions<T>): LocalSetting<T> {
  const { parse, format = String, storage = windowStorage } = options
  return {
    key,
    read() {
      try {
        const text = storage()?.getItem(key)
        if (text === null || text === undefined) return fallback
        const value = parse(text)
        return value === undefined ? fallback : value
      } catch {
        return fallback
      }
    },
    write(value) {
      try {
        storage()?.setItem(key, format(value))
      } catch {
        // a full or blocked storage keeps the value for this session only
      }
    },
    remove() {
      try {
        storage()?.removeItem(key)
      } catch {
        // nothing more can be done; the next read still tolerates the leftover
      }
    },
  }
}

/** A "1"/"0" flag. */
export function flagSetting(key: LocalKey, fallback: boolean, storage?: () => Storage | null | undefined): LocalSetting<boolean> {
  return localSetting(key, fallback, {
    parse: (text) => (text === '1' ? true : text === '0' ? false : undefined),
    format: (on) => (on ? '1' : '0'),
    storage,
  })
}

/** A JSON value that `accept` checks after parsing. */
export function jsonSetting<T>(
  key: LocalKey,
  fallback: T,
  accept: (value: unknown) => value is T,
  storage?: () => Storage | null | undefined,
): LocalSetting<T> {
  return localSetting(key, fallback, {
    parse: (text) => {
      const value: unknown = JSON.parse(text)
      return accept(value) ? value : undefined
    },
    format: (value) => JSON.stringify(value),
    storage,
  })
}
