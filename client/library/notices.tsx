// Short confirmations after list actions ("Added to Summer pitches") and visible errors
// when they fail. One line at a time, above the player bar; each fades after a moment.

import { useEffect } from 'react'
import { createStore } from '../kit/store'
import { useStore } from '../kit/useStore'
import { cx } from '../kit/cx'
import { ApiError } from '../service'

interface Notice {
  id: number
  text: string
  tone: 'ok' | 'error'
}

const store = createStore<{ notice: Notice | null }>({ notice: null })
let next = 1

export function notify(text: string): void {
  store.setState({ notice: { id: next++, text, tone: 'ok' } })
}

export function notifyError(error: unknown, fallback: string): void {
  const text = error instanceof ApiError ? error.message : error instanceof Error && error.message ? error.message : fallback
  store.setState({ notice: { id: next++, text, tone: 'error' } })
}

/** Runs an action, then confirms it or shows why it failed. Resolves true on success. */
export async function withNotice(action: () => Promise<unknown>, done: string, failed: string): Promise<boolean> {
  try {
    await action()
    notify(done)
    return true
  } catch (error) {
    notifyError(error, failed)
    return false
  }
}

export function Notices() {
  const notice = useStore(store, (s) => s.notice)
  useEffect(() => {
    if (!notice) return
    const timer = setTimeout(() => {
      if (store.getState().notice?.id === notice.id) store.setState({ notice: null })
    }, notice.tone === 'error' ? 6000 : 2500)
    return () => clearTimeout(timer)
  }, [notice])
  if (!notice) return null
  return (
    <div className="pointer-events-none fixed inset-x-0 bottom-28 z-50 flex justify-center px-4">
      <p
        role={notice.tone === 'error' ? 'alert' : 'status'}
        data-testid="notice"
        className={cx(
          'animate-pop pointer-events-auto max-w-md rounded-xl border px-4 py-2.5 text-[13px] shadow-[var(--shadow-pop)]',
          notice.tone === 'error' ? 'border-bad/40 bg-raised text-bad' : 'border-line bg-raised text-ink',
        )}
      >
        {notice.text}
      </p>
    </div>
  )
}
