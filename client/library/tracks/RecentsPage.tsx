import { useQuery } from '@tanstack/react-query'
import { queries } from '../../service'
import { EmptyState } from '../../kit/EmptyState'
import { LoadFailure } from '../../kit/LoadFailure'
import { Eyebrow } from '../../kit/Eyebrow'
import { useMember, useTags } from '../useLibrary'
import { TrackList } from './TrackList'

/** Recently played tracks in the service's order, with the library's rows and no sorting. */
export function RecentsPage() {
  const { data, isPending, isError, error, refetch } = useQuery(queries.recents())
  const { preset, notation } = useMember()
  const { byId } = useTags()
  return (
    <div>
      <Eyebrow className="mb-1.5">Jump back in</Eyebrow>
      <h1 className="mb-6 text-[26px] font-semibold tracking-tight">Recents</h1>
      {!data && isError ? (
        <LoadFailure error={error} onRetry={() => void refetch()} />
      ) : isPending && !data ? null : data && data.length > 0 ? (
        <TrackList tracks={data} tagsById={byId} preset={preset} notation={notation} sort={null} />
      ) : (
        <EmptyState title="Nothing played yet" text="Tracks you listen to show up here for quick access." />
      )}
    </div>
  )
}
