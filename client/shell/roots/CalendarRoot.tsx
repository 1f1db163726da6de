import { useQuery } from '@tanstack/react-query'
import { buildSettings } from '../../settings'
import { markKeysStale, queries, queryKeys } from '../../service'
import { Button } from '../../kit/Button'
import { Mark } from '../../kit/Mark'
import { ShellContext } from '../../kit/ShellContext'
import { openExternal } from '../../kit/openExternal'
import { MediaSessionSync } from '../../playback'
import { SyncStatusBar } from '../offline/SyncStatusBar'
import { CalendarView } from '../../sharing/calendar/CalendarView'
import { useExternalLinks, useMemberAppearance } from '../systemIntegration'
import { useHashRoute } from '../useHashRoute'
import { ConnectScreen } from './ConnectScreen'
import { LoadingScreen } from './LoadingScreen'
import { useShellValue } from './ShellLink'
import { useWindowKey } from './useWindowKey'

function CalendarWindow({ settings }: { settings: Record<string, unknown> | null | undefined }) {
  useExternalLinks()
  useMemberAppearance(settings)
  return (
    <div className="flex h-full flex-col bg-canvas">
      <header className="flex h-14 shrink-0 items-center gap-2 border-b border-line px-5">
        <Mark size={24} />
        <span className="text-[14px] font-semibold">vaelo</span>
        <span className="text-ink-3">·</span>
        <h1 className="text-[14px] font-normal text-ink-2">Calendar</h1>
        <Button size="sm" variant="ghost" className="ml-auto" onClick={() => void openExternal(`${buildSettings.serviceOrigin}/library`)}>
          Open vaelo →
        </Button>
      </header>
      <main className="min-h-0 flex-1 overflow-y-auto">
        <div className="mx-auto w-full max-w-[1180px] px-5 pt-8 pb-16 lg:px-10">
          <CalendarView />
        </div>
      </main>
    </div>
  )
}

function SignedIn({ signOut, connect }: { signOut: () => void; connect: (key: string) => void }) {
  const me = useQuery(queries.me())
  const [pathname, navigate] = useHashRoute()
  const shell = useShellValue(pathname, navigate, signOut)
  if (me.isPending) return <LoadingScreen caption="Loading your calendar…" />
  if (me.isSuccess && !me.data) {
    return (
      <ConnectScreen
        invalidKey
        onConnected={(key) => {
          connect(key)
          markKeysStale(queryKeys.me())
        }}
      />
    )
  }
  // No profile step here: a member who has not set up a profile still reaches the calendar.
  return (
    <ShellContext.Provider value={shell}>
      <CalendarWindow settings={me.data?.settings as Record<string, unknown> | null | undefined} />
      {/* The player is always empty here: the system controls show nothing and stay paused. */}
      <MediaSessionSync />
      <SyncStatusBar />
    </ShellContext.Provider>
  )
}

/** The calendar app's window. */
export function CalendarRoot() {
  const { key, connect, signOut } = useWindowKey()
  if (!key) return <ConnectScreen onConnected={connect} />
  return <SignedIn key={key} signOut={signOut} connect={connect} />
}
