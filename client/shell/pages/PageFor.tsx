import type { User } from '../../service'
import { resolveRoute } from '../../kit/routes'
import { OverviewPage } from './Overview'
import { RecentsPage } from './Recents'
import {
  CalendarPage,
  LibraryPage,
  MemberFeaturePage,
  MessagesPage,
  SettingsPage,
  SharesPage,
  TrackPage,
  VaeloPage,
  VaelosPage,
} from './RecordPages'

/** The page of the current route. */
export function PageFor({ route, user }: { route: string; user: User | null | undefined }) {
  const page = resolveRoute(route)
  switch (page.kind) {
    case 'overview':
      return <OverviewPage user={user} />
    case 'recents':
      return <RecentsPage />
    case 'library':
      return <LibraryPage user={user} />
    case 'vaelos':
      return <VaelosPage user={user} />
    case 'vaelo':
      return <VaeloPage key={page.id} id={page.id} />
    case 'track':
      return <TrackPage key={page.id} id={page.id} />
    case 'shared':
      return <SharesPage box="received" />
    case 'sent':
      return <SharesPage box="sent" />
    case 'messages':
      return <MessagesPage />
    case 'calendar':
      return <CalendarPage />
    case 'settings':
      return <SettingsPage user={user} />
    default:
      return <MemberFeaturePage page={page} user={user} />
  }
}
