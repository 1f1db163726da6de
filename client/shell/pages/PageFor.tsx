import type { User } from '../../service'
import { resolveRoute } from '../../kit/routes'
import { OverviewPage } from './Overview'
import { roomPage } from '../slots'
import {
  MemberFeaturePage,
} from './RecordPages'

/** The page of the current route. */
export function PageFor({ route, user }: { route: string; user: User | null | undefined }) {
  const page = resolveRoute(route)
  const Room = roomPage(page.kind)
  if (Room) return <Room id={'id' in page ? page.id : undefined} slug={'slug' in page ? page.slug : undefined} />
  switch (page.kind) {
    case 'overview':
      return <OverviewPage user={user} />
    default:
      return <MemberFeaturePage page={page} user={user} />
  }
}
