import { RotateCw } from 'lucide-react'
import { ApiError } from '../service'
import { Button } from './Button'
import { EmptyState } from './EmptyState'

export const isNotFound = (error: unknown) => error instanceof ApiError && error.status === 404

/**
 * A load that failed with nothing saved to show: never an empty list. A missing record reads
 * as the service names it ("Track not found") and offers no retry, as asking again changes
 * nothing; any other failure says so and offers Retry.
 */
export function LoadFailure({ error, onRetry, title = 'Couldn’t load this page' }: { error: unknown; onRetry: () => void; title?: string }) {
  if (isNotFound(error)) return <EmptyState title={(error as ApiError).message} text="It may have been deleted, or it was never shared with you." />
  return (
    <EmptyState title={title} text={error instanceof ApiError ? error.message : 'Check your connection and try again.'}>
      <Button onClick={onRetry}>
        <RotateCw size={14} aria-hidden="true" /> Retry
      </Button>
    </EmptyState>
  )
}
