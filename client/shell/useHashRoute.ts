import { useCallback, useSyncExternalStore } from 'react'
import { hashForRoute, routeFromHash } from '../kit/routes'

function subscribe(onChange: () => void) {
  window.addEventListener('hashchange', onChange)
  return () => window.removeEventListener('hashchange', onChange)
}

/** The current route from the address fragment, and navigation that sets it. */
export function useHashRoute(): [string, (path: string) => void] {
  const route = useSyncExternalStore(subscribe, () => routeFromHash(window.location.hash))
  const navigate = useCallback((path: string) => {
    const hash = hashForRoute(path)
    if (window.location.hash !== hash) window.location.hash = hash
  }, [])
  return [route, navigate]
}
