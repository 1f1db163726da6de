import { keepPreviousData, useQuery } from '@tanstack/react-query'
import { markKeysStale, queries, queryKeys, type User } from '../../service'
import { installReachability } from '../../service/offline'
import { ShellContext } from '../../kit/ShellContext'
import { useStore } from '../../kit/useStore'
import { Shell } from '../Shell'
import { SignedInProviders, SignedInServices } from '../slots'
import { useExternalLinks, useMemberAppearance } from '../systemIntegration'
import { useHashRoute } from '../useHashRoute'
import { workspaceStore } from '../workspace'
import { ConnectScreen } from './ConnectScreen'
import { LoadingScreen } from './LoadingScreen'
import { ProfileSetup } from './ProfileSetup'
import { rootView, waitForFeatures } from './rootView'
import { useShellValue } from './ShellLink'
import { Unreachable } from './Unreachable'
import { useWindowKey } from './useWindowKey'

const reloadMe = () => markKeysStale(queryKeys.me())

function SignedIn({ signOut, connect }: { signOut: () => void; connect: (key: string) => void }) {
  // After a workspace switch empties the cache, the member stays on screen while `me` reloads.
  const me = useQuery({ ...queries.me(), placeholderData: keepPreviousData })
  // Re-render on a switch so `me` binds to the emptied cache and is loaded (and saved) again.
  useStore(workspaceStore, (s) => s.generation)
  const [pathname, navigate] = useHashRoute()
  const shell = useShellValue(pathname, navigate, signOut)
  const features = useQuery({ ...queries.features(), placeholderData: keepPreviousData })
  const user = me.data
  const view = rootView(me)

  if (view === 'loading') return <LoadingScreen caption="Loading your library…" />
  if (view === 'unreachable') {
    return (
      <Unreachable
        error={me.error}
        retrying={me.fetchStatus === 'fetching'}
        onRetry={() => {
          // Ask the service now rather than at the next slower probe; the load follows its answer.
          installReachability().checkNow()
          void me.refetch()
        }}
        onSignOut={signOut}
      />
    )
  }
  if (view === 'reconnect') {
    return (
      <ConnectScreen
        invalidKey
        onConnected={(key) => {
          connect(key)
          reloadMe()
        }}
      />
    )
  }
  if (view === 'setup' || !user) return <ProfileSetup onDone={reloadMe} />
  // Never a false empty account: the shell opens once the member and the switches are known.
  if (waitForFeatures({ hasData: features.data !== undefined, fetchStatus: features.fetchStatus })) {
    return <LoadingScreen caption="Loading your library…" />
  }
  return (
    <ShellContext.Provider value={shell}>
      <SignedInWindow user={user} />
    </ShellContext.Provider>
  )
}

function SignedInWindow({ user }: { user: User }) {
  useExternalLinks()
  useMemberAppearance(user.settings)
  return (
    <SignedInProviders>
      <Shell user={user} />
      <SignedInServices />
    </SignedInProviders>
  )
}

/** The desktop app's window: connect screen, profile set-up or the shell. */
export function AppRoot() {
  const { key, connect, signOut } = useWindowKey()
  if (!key) return <ConnectScreen onConnected={connect} />
  return <SignedIn key={key} signOut={signOut} connect={connect} />
}
