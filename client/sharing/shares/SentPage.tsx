import { useQuery } from '@tanstack/react-query'
import { queries, type Share } from '../../service'
import { EmptyState } from '../../kit/EmptyState'
import { Loaded } from '../../kit/Loaded'
import { pitchFigures, pitchGroups } from './pitchTracker'
import { PageTitle } from './PageTitle'
import { ShareList, ShareRow } from './ShareRow'
import { pitchModeOf } from './shareBody'

/** "/sent": the member's shares, or for pitching presets the pitch tracker. */
export function SentPage() {
  const user = useQuery(queries.me()).data
  const pitch = pitchModeOf(user?.settings)
  return (
    <div>
      <PageTitle eyebrow={pitch ? 'Pitch tracker' : 'Outbox'} title={pitch ? 'Pitches' : 'Sent'} />
      {/* Opens and plays change on the service's side: each visit reads them afresh. */}
      <Loaded
        options={{ ...queries.sentShares(), refetchOnMount: 'always' }}
        isEmpty={(list) => list.length === 0}
        empty={
          pitch ? (
            <EmptyState
              title="You haven't pitched anything yet"
              text="Pitch a track or vaelo by @username and track who opens it, plays it, and needs a follow-up — all here."
            />
          ) : (
            <EmptyState title="You haven't shared anything yet" text="Share a track or vaelo by @username or a link. Stream-only shares can’t be downloaded." />
          )
        }
      >
        {(shares) => (pitch ? <PitchTracker shares={shares} /> : <ShareList shares={shares} mode="sent" />)}
      </Loaded>
    </div>
  )
}

function PitchTracker({ shares }: { shares: readonly Share[] }) {
  const figures = pitchFigures(shares)
  const cells: [string, number][] = [
    ['Pitched', figures.pitched],
    ['Opened', figures.opened],
    ['Awaiting', figures.awaiting],
    ['Plays', figures.plays],
  ]
  return (
    <>
      <dl className="mb-8 grid grid-cols-2 gap-3 sm:grid-cols-4" data-testid="pitch-figures">
        {cells.map(([label, value]) => (
          <div key={label} className="rounded-xl border border-line bg-surface px-4 py-3.5">
            <dt className="text-[12px] text-ink-3">{label}</dt>
            <dd className="mt-1 text-[24px] leading-none font-semibold tabular-nums" data-figure={label}>
              {value}
            </dd>
          </div>
        ))}
      </dl>
      <div className="space-y-6">
        {pitchGroups(shares).map((g) => (
          <section key={g.recipient ?? ''} aria-label={g.name} data-testid="pitch-group">
            <h2 className="mb-2 flex items-baseline gap-2 text-[14px] font-semibold">
              {g.name}
              <span className="text-[12px] font-normal text-ink-3">{g.line}</span>
            </h2>
            <ul className="overflow-hidden rounded-xl border border-line bg-surface">
              {g.shares.map((s) => (
                <ShareRow key={s.id} share={s} mode="sent" />
              ))}
            </ul>
          </section>
        ))}
      </div>
    </>
  )
}
