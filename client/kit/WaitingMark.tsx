import { CloudUpload } from 'lucide-react'
import { useWaitingChanges } from '../service'
import { cx } from './cx'

export const WAITING_TEXT = 'Waiting to sync'

/**
 * Beside a field or row whose change waits for the connection: the value shown is still the
 * service's (nothing changes before it answers), so the member sees that their edit is kept.
 */
export function WaitingMark({ scope, compact = false, className }: { scope: string; compact?: boolean; className?: string }) {
  const waiting = useWaitingChanges({ scope })
  if (waiting.length === 0) return null
  return (
    <span
      data-testid="waiting-mark"
      title={WAITING_TEXT}
      className={cx('inline-flex shrink-0 items-center gap-1 rounded-full bg-warn/10 px-1.5 py-0.5 text-[11px] font-medium text-warn', className)}
    >
      <CloudUpload size={12} aria-hidden />
      {compact ? <span className="sr-only">{WAITING_TEXT}</span> : WAITING_TEXT}
    </span>
  )
}
