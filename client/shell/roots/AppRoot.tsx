import { keepPreviousData, useQuery } from '@tanstack/react-query'
import { markKeysStale, queries, queryKeys, type User } from '../../service'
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
import { useShellValue } from './ShellLink'
import { useWindowKey } from './useWindowKey'

const reloadMe = () => markKeysStale(queryKeys.me())

function SignedIn({ signOut, connect }: { signOut: () => void; connect: (key: string) => void }) {
  // After a workspace switch empties the cache, the member stays on screen while `me` reloads.
  const me = useQuery({ ...queries.me(), placeholderData: keepPreviousData })
  // Re-render on a switch so `me` binds to the emptied cache and is loaded (and saved) again.
  useStore(workspaceStore, (s) => s.generation)
  const [pathname, navigate] = useHashRoute()
  const shell = useShellValue(pathname, navigate, signOut)
  const user = me.data

  if (me.isPending) return <LoadingScreen caption="Loading your library…" />
  if (me.isSuccess && !user) {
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
  if (!user || !user.onboarded) return <ProfileSetup onDone={reloadMe} />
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
