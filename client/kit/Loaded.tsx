import { useQuery, type UseQueryOptions } from '@tanstack/react-query'
import type { ReactNode } from 'react'
import { LoadFailure } from './LoadFailure'
import { Spinner } from './Spinner'

function Loading() {
  return (
    <div className="flex justify-center py-16" role="status" aria-label="Loading">
      <Spinner size={22} />
    </div>
  )
}

/**
 * Loads one query and renders its answer: a spinner while nothing is there, the
 * failure with Retry (a missing record as the service names it), and `empty` when `isEmpty` says the answer holds nothing.
 * Data already in the cache shows even while a reload fails.
 */
export function Loaded<T, K extends readonly unknown[]>({
  options,
  children,
  failureTitle = 'Couldn’t load this page',
  isEmpty,
  empty,
}: {
  options: UseQueryOptions<T, Error, T, K>
  children: (data: T) => ReactNode
  failureTitle?: string
  isEmpty?: (data: T) => boolean
  empty?: ReactNode
}) {
  const q = useQuery<T, Error, T, K>(options)
  if (q.data !== undefined) return <>{isEmpty?.(q.data) && empty !== undefined ? empty : children(q.data)}</>
  if (q.isError) return <LoadFailure error={q.error} title={failureTitle} onRetry={() => void q.refetch()} />
  return <Loading />
}
