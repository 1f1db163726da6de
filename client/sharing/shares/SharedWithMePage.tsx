import { queries } from '../../service'
import { EmptyState } from '../../kit/EmptyState'
import { Loaded } from '../../kit/Loaded'
import { PageTitle } from './PageTitle'
import { ShareList } from './ShareRow'

/** "/shared": what members sent this member, in the service's order. */
export function SharedWithMePage() {
  return (
    <div>
      <PageTitle eyebrow="Inbox" title="Shared with me" />
      <Loaded
        options={{ ...queries.receivedShares(), refetchOnMount: 'always' }}
        isEmpty={(list) => list.length === 0}
        empty={
          <EmptyState
            title="Nothing shared with you yet"
            text="When someone sends you a track or vaelo by @username, it lands here with their stream-only or download permission."
          />
        }
      >
        {(shares) => <ShareList shares={shares} mode="received" />}
      </Loaded>
    </div>
  )
}
