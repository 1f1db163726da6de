import { RotateCw } from 'lucide-react'
import { ApiError } from '../../service'
import { Button } from '../../kit/Button'
import { Mark } from '../../kit/Mark'

/** The first start without an answer from the service and nothing saved to show. */
export function Unreachable({ error, retrying, onRetry, onSignOut }: { error: unknown; retrying: boolean; onRetry: () => void; onSignOut: () => void }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-5 bg-canvas px-6 text-center" role="alert">
      <Mark size={40} />
      <div>
        <h1 className="text-[20px] font-semibold tracking-tight">Can’t reach vaelo</h1>
        <p className="mx-auto mt-1.5 max-w-sm text-[13.5px] text-ink-2">
          {error instanceof ApiError ? error.message : 'Check your internet connection. Your library opens as soon as the service answers.'}
        </p>
      </div>
      <div className="flex items-center gap-2">
        <Button variant="primary" onClick={onRetry} disabled={retrying}>
          <RotateCw size={14} aria-hidden="true" /> {retrying ? 'Retrying…' : 'Retry'}
        </Button>
        <Button onClick={onSignOut}>Log out</Button>
      </div>
    </div>
  )
}
