import { useEffect, useState } from 'react'
import { useQuery, useQueryClient } from '@tanstack/react-query'
import { X } from 'lucide-react'
import { queries, runApiMutation, type Notification } from '../../service'
import { useShell } from '../../kit/ShellContext'
import { useStore } from '../../kit/useStore'
import { NotificationIcon } from './icons'
import { receivedSharesFor } from './openNotification'
import { toastTarget } from './targets'
import { TOAST_MS } from './toasts'
import { closeToast, takeNotifications, toastStore } from './toastStore'

// Short pop-ups at the bottom right when new notifications arrive.

const selectShown = (s: { shown: readonly Notification[] }) => s.shown

function Toast({ n }: { n: Notification }) {
  const { navigate } = useShell()
  const client = useQueryClient()
  // The pointer resting on a pop-up holds it open; it closes TOAST_MS after the pointer leaves.
  const [held, setHeld] = useState(false)
  useEffect(() => {
    if (held) return
    const timer = setTimeout(() => closeToast(n.id), TOAST_MS)
    return () => clearTimeout(timer)
  }, [n.id, held])
  const open = () => {
    closeToast(n.id)
    if (!n.readAt) runApiMutation('markNotificationRead', [n.id]).catch(() => {})
    void receivedSharesFor(n, client).then((received) => {
      const to = toastTarget(n, received)
      if (to) navigate(to)
    })
  }
  return (
    <li
      role="status"
      data-testid="toast"
      onPointerEnter={() => setHeld(true)}
      onPointerLeave={() => setHeld(false)}
      className="animate-pop pointer-events-auto flex w-[320px] items-start gap-2.5 rounded-xl border border-line bg-raised p-3 shadow-[var(--shadow-pop)]"
    >
      <span className="mt-0.5 text-accent">
        <NotificationIcon type={n.type} />
      </span>
      <button type="button" onClick={open} className="min-w-0 flex-1 text-left">
        <span className="block truncate text-[13px] font-medium text-ink">{n.title}</span>
        {n.body && <span className="block truncate text-[12px] text-ink-3">{n.body}</span>}
      </button>
      <button
        type="button"
        onClick={() => closeToast(n.id)}
        aria-label="Dismiss"
        className="-m-1 flex h-6 w-6 shrink-0 items-center justify-center rounded text-ink-3 hover:bg-hover hover:text-ink"
      >
        <X size={13} aria-hidden="true" />
      </button>
    </li>
  )
}

export function NotificationToasts() {
  const { data, dataUpdatedAt, isSuccess } = useQuery(queries.notifications())
  const { data: me } = useQuery(queries.me())
  const member = me?.id ?? null
  useEffect(() => {
    if (isSuccess && Array.isArray(data)) takeNotifications(data, dataUpdatedAt, member)
  }, [data, dataUpdatedAt, isSuccess, member])
  const shown = useStore(toastStore, selectShown)
  if (shown.length === 0) return null
  return (
    <ul aria-label="New notifications" className="pointer-events-none fixed right-4 bottom-24 z-40 flex flex-col gap-2">
      {shown.map((n) => (
        <Toast key={n.id} n={n} />
      ))}
    </ul>
  )
}
