import type { QueryClient } from '@tanstack/react-query'
import { queries, type Notification, type Share } from '../../service'

/**
 * The received shares a "share" notification is looked up in: the cached list, else one
 * load of it; a failed load leaves only the shares list as the target.
 */
export async function receivedSharesFor(n: Notification, client: QueryClient): Promise<Share[] | null> {
  if (n.type !== 'share') return null
  try {
    return await client.fetchQuery({ ...queries.receivedShares(), staleTime: 30_000 })
  } catch {
    return null
  }
}
