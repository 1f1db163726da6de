import { RefreshCw, WifiOff } from 'lucide-react'
import { cx } from '../../kit/cx'
import { syncBarState } from './syncBar'
import { useOnline, useWaitingCount } from './useOffline'

/** A thin bar across the top of the window, over all content, while offline or syncing. */
export function SyncStatusBar() {
  const online = useOnline()
  const waiting = useWaitingCount()
  const state = syncBarState(online, waiting)
  return (
    <div role="status" aria-live="polite" className="pointer-events-none fixed inset-x-0 top-0 z-[100]">
      {state && (
        <div
          data-testid="sync-status"
          className={cx(
            'flex h-7 items-center justify-center gap-2 border-b px-4 text-[12px] font-medium shadow-sm',
            state.syncing
              ? 'border-accent/30 bg-accent-soft text-ink backdrop-blur'
              : 'border-warn/30 bg-raised text-ink',
          )}
        >
          {state.syncing ? (
            <RefreshCw size={13} aria-hidden className="animate-spin text-accent" />
          ) : (
            <WifiOff size={13} aria-hidden className="text-warn" />
          )}
          <span>{state.text}</span>
        </div>
      )}
    </div>
  )
}
