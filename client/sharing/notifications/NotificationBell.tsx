import { useQuery, useQueryClient } from '@tanstack/react-query'
import { Bell } from 'lucide-react'
import { queries, useApiMutation, type Notification } from '../../service'
import { cx } from '../../kit/cx'
import { formatDate } from '../../kit/format'
import { useShell } from '../../kit/ShellContext'
import { useMenu } from '../../kit/useMenu'
import { NotificationIcon } from './icons'
import { receivedSharesFor } from './openNotification'
import { badgeText, bellTarget } from './targets'

// The header's bell: the unread count, and a panel of the notifications.

export function NotificationBell() {
  const { data: unread } = useQuery(queries.unreadNotifications())
  const { data: list, isSuccess } = useQuery(queries.notifications())
  const client = useQueryClient()
  const markAll = useApiMutation('markNotificationsRead')
  const markOne = useApiMutation('markNotificationRead')
  const { navigate } = useShell()
  const { open, ref, close, triggerProps } = useMenu<HTMLDivElement>()
  const badge = badgeText(unread)

  const toggle = () => {
    if (!open && (unread ?? 0) > 0) markAll.mutate([])
    triggerProps.onClick()
  }
  const choose = (n: Notification) => {
    close()
    if (!n.readAt) markOne.mutate([n.id])
    void receivedSharesFor(n, client).then((received) => {
      const to = bellTarget(n, received)
      if (to) navigate(to)
    })
  }

  return (
    <div ref={ref} className="relative">
      <button
        {...triggerProps}
        onClick={toggle}
        aria-label="Notifications"
        className="relative flex h-9 w-9 items-center justify-center rounded-lg text-ink-2 hover:bg-hover hover:text-ink"
      >
        <Bell size={17} aria-hidden="true" />
        {badge && (
          <span
            data-testid="bell-badge"
            className="absolute -top-0.5 -right-0.5 flex h-4 min-w-4 items-center justify-center rounded-full bg-accent px-1 text-[10px] font-semibold text-accent-ink"
          >
            {badge}
          </span>
        )}
      </button>
      {open && (
        <div
          role="menu"
          aria-label="Notifications"
          className="animate-pop absolute top-full right-0 z-40 mt-2 w-[360px] overflow-hidden rounded-xl border border-line bg-raised shadow-[var(--shadow-pop)]"
        >
          <h2 className="border-b border-line px-4 py-2.5 text-[13px] font-semibold text-ink">Notifications</h2>
          {isSuccess && (list?.length ?? 0) > 0 ? (
            <ul className="max-h-[60vh] overflow-y-auto p-1.5">
              {list!.map((n) => (
                <li key={n.id}>
                  <button
                    type="button"
                    role="menuitem"
                    onClick={() => choose(n)}
                    data-unread={n.readAt ? undefined : 'true'}
                    className={cx('flex w-full items-start gap-2.5 rounded-lg px-2.5 py-2 text-left hover:bg-hover', !n.readAt && 'bg-accent-soft')}
                  >
                    <span className="mt-0.5 text-ink-2">
                      <NotificationIcon type={n.type} />
                    </span>
                    <span className="min-w-0 flex-1">
                      <span className="block text-[13px] text-ink">{n.title}</span>
                      {n.body && <span className="block truncate text-[12px] text-ink-3">{n.body}</span>}
                      <span className="block text-[11px] text-ink-3">{formatDate(n.createdAt)}</span>
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          ) : (
            <p className="px-4 py-6 text-center text-[13px] text-ink-3">You’re all caught up.</p>
          )}
        </div>
      )}
    </div>
  )
}
