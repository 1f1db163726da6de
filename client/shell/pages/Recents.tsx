import { useQuery } from '@tanstack/react-query'
import { queries } from '../../service'
import { EmptyState } from '../../kit/EmptyState'
import { PageHead } from './PageHead'
import { TrackRows } from './TrackRows'

export function RecentsPage() {
  const { data, isPending } = useQuery(queries.recents())
  return (
    <div>
      <PageHead eyebrow="Jump back in" title="Recents" />
      {isPending ? null : data && data.length > 0 ? (
        <TrackRows tracks={data} />
      ) : (
        <EmptyState title="Nothing played yet" text="Tracks you listen to show up here for quick access." />
      )}
    </div>
  )
}
