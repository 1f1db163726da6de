import { IsRestoringProvider, QueryClientProvider, type QueryClient } from '@tanstack/react-query'
import { useEffect, useState, type ReactNode } from 'react'
import { getWaitingChanges } from './offline'
import { getQueryClient, queryCacheRestored, restoreQueryCache } from './queryClient'

/**
 * The window's query cache, restored from its snapshot before any load: while restoring,
 * queries show nothing and wait; afterwards stale entries reload as usual and changes that
 * waited offline are sent. A large entry (the library) is restored just after the first
 * screen is drawn, and its queries wait for it the same way.
 */
export function PersistentQueryProvider({
  client = getQueryClient(),
  onRestored,
  children,
}: {
  client?: QueryClient
  onRestored?: () => void
  children: ReactNode
}) {
  const [restoring, setRestoring] = useState(true)

  useEffect(() => {
    let live = true
    void restoreQueryCache(client).then(() => {
      // Changes the last session could not send come back, then go out when online.
      getWaitingChanges(client).restore()
      // Their answers land on restored lists, so they go out once the large ones are in too.
      void queryCacheRestored(client).then(() => client.resumePausedMutations())
      if (!live) return
      setRestoring(false)
      onRestored?.()
    })
    return () => {
      live = false
    }
    // onRestored is read once: the restore happens once per window.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [client])

  return (
    <QueryClientProvider client={client}>
      <IsRestoringProvider value={restoring}>{children}</IsRestoringProvider>
    </QueryClientProvider>
  )
}
