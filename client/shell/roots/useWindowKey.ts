import { useCallback, useState } from 'react'
import { clearQueryCache, ConnectionKeyStore } from '../../service'

/** The window's key state: read once at start, saved on connect, cleared on sign-out. */
export function useWindowKey() {
  const [key, setKey] = useState<string | null>(() => ConnectionKeyStore.readKey())

  const connect = useCallback((next: string) => {
    ConnectionKeyStore.saveKey(next)
    // No data of an earlier member may survive a change of key.
    void clearQueryCache()
    setKey(next)
  }, [])

  const signOut = useCallback(() => {
    ConnectionKeyStore.clearKey()
    void clearQueryCache()
    setKey(null)
  }, [])

  return { key, connect, signOut }
}
