import { AlertTriangle, RefreshCw, WifiOff } from 'lucide-react'
import { getWaitingChanges } from '../../service/offline'
import { createPortal } from 'react-dom'
import { cx } from '../../kit/cx'
import { failedChangeText, syncBarState } from './syncBar'
import { useFailedChanges, useOnline, useWaitingCount } from './useOffline'

/** The start pages' row above the window's content; absent in tests that mount a screen alone. */
const ROW_ID = 'sync-row'

/**
 * A thin bar in its own row above the window's content while offline or syncing: laid over
 * the content it hid the header's account name and search field.
 */
export function SyncStatusBar() {
  const online = useOnline()
  const waiting = useWaitingCount()
  const state = syncBarState(online, waiting)
  const failed = useFailedChanges()
  const bar = (
    <div role="status" aria-live="polite">
      {state && (
        <div
          data-testid="sync-status"
          className={cx(
            'flex h-7 items-center justify-center gap-2 border-b px-4 text-[12px] font-medium',
            state.syncing ? 'border-accent/30 bg-accent-soft text-ink' : 'border-warn/30 bg-raised text-ink',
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
      {failed.map((f) => (
        <div
          key={f.id}
          role="alert"
          data-testid="sync-failure"
          className="flex min-h-7 items-center justify-center gap-2 border-b border-bad/30 bg-raised px-4 py-1 text-[12px] text-ink"
        >
          <AlertTriangle size={13} aria-hidden className="shrink-0 text-bad" />
          <span>{failedChangeText(f.label, f.message)}</span>
          <button
            type="button"
            className="rounded px-1.5 text-[12px] font-medium text-ink-2 hover:bg-hover hover:text-ink"
            onClick={() => getWaitingChanges().dismissFailure(f.id)}
          >
            Dismiss
          </button>
        </div>
      ))}
    </div>
  )
  const row = typeof document === 'undefined' ? null : document.getElementById(ROW_ID)
  return row ? createPortal(bar, row) : bar
}
