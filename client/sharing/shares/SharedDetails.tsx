import type { ReactNode } from 'react'
import type { Credit, LyricLine, ReleaseInfo, ShareScope, Split, Track } from '../../service'
import { Eyebrow } from '../../kit/Eyebrow'
import { formatDuration } from '../../kit/format'
import { groupCredits } from '../../library/credits/credits'
import { CLEARANCE_LABELS } from '../../library/credits/labels'
import { RELEASE_FIELDS } from '../../library/credits/releaseFields'
import { sideSum } from '../../library/rights/readiness'

// What the sender included with a shared track, shown to the recipient read-only: credits,
// release details, lyrics, splits and clearance, each only when the share includes it.

/** A track as a share answers it: the lyrics come along when the share includes them. */
export type SharedTrack = Track & { lyrics?: { content?: string; segments?: LyricLine[] | null; isInstrumental?: boolean } | null }

type Part = keyof ShareScope

/** The parts a share includes: its scope when the answer names it, else what the track carries. */
export function includedParts(scope: Partial<ShareScope> | null | undefined, track: SharedTrack): Part[] {
  const all: Part[] = ['credits', 'releaseInfo', 'lyrics', 'splits', 'clearance']
  if (scope) return all.filter((p) => scope[p] === true)
  return all.filter((p) => {
    if (p === 'lyrics') return track.lyrics !== undefined
    if (p === 'credits' || p === 'splits') return (track[p]?.length ?? 0) > 0
    return track[p] != null
  })
}

/** The filled release fields in form order, as label and value. */
export function releaseRows(info: ReleaseInfo | null | undefined): { label: string; value: string }[] {
  return RELEASE_FIELDS.flatMap((f) => {
    const value = (info?.[f.key] ?? '').trim()
    return value ? [{ label: f.label, value }] : []
  })
}

function Block({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section aria-label={title} className="min-w-0 rounded-xl border border-line bg-surface p-4">
      <h2 className="mb-2.5 text-[14px] font-medium text-ink">{title}</h2>
      {children}
    </section>
  )
}

const Nothing = ({ text }: { text: string }) => <p className="text-[12.5px] text-ink-3">{text}</p>

function CreditsBlock({ credits }: { credits: readonly Credit[] }) {
  if (credits.length === 0) return <Nothing text="No credits listed." />
  return (
    <div className="space-y-3">
      {groupCredits(credits).map((g) => (
        <div key={g.category}>
          <Eyebrow className="mb-1">{g.category}</Eyebrow>
          <ul className="space-y-0.5">
            {g.entries.map(({ credit, index }) => (
              <li key={index} className="text-[13px] text-ink">
                {credit.name} <span className="text-ink-3">· {credit.role}</span>
              </li>
            ))}
          </ul>
        </div>
      ))}
    </div>
  )
}

function ReleaseBlock({ info }: { info: ReleaseInfo | null | undefined }) {
  const rows = releaseRows(info)
  if (rows.length === 0) return <Nothing text="No release details yet." />
  return (
    <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 text-[13px]">
      {rows.map((r) => (
        <div key={r.label} className="contents">
          <dt className="text-ink-3">{r.label}</dt>
          <dd className="min-w-0 break-words text-ink">{r.value}</dd>
        </div>
      ))}
    </dl>
  )
}

function LyricsBlock({ lyrics }: { lyrics: SharedTrack['lyrics'] }) {
  if (lyrics?.isInstrumental) return <Nothing text="Instrumental - no lyrics." />
  const lines: LyricLine[] = lyrics?.segments?.length
    ? lyrics.segments
    : (lyrics?.content ?? '').split('\n').map((text) => ({ start: null, end: null, text }))
  if (!lines.some((l) => l.text.trim())) return <Nothing text="No lyrics yet." />
  return (
    <ol className="max-h-[360px] space-y-0.5 overflow-y-auto text-[13px] leading-relaxed">
      {lines.map((l, i) => (
        <li key={i} className="flex gap-3">
          {typeof l.start === 'number' && <span className="w-10 shrink-0 text-[12px] tabular-nums text-ink-3">{formatDuration(l.start)}</span>}
          <span className="min-w-0 text-ink">{l.text || '\u00a0'}</span>
        </li>
      ))}
    </ol>
  )
}

function SplitsBlock({ splits }: { splits: readonly Split[] }) {
  if (splits.length === 0) return <Nothing text="No splits listed." />
  return (
    <>
      <p className="mb-2 text-[12px] tabular-nums text-ink-3">
        master {sideSum(splits, 'master')}% · writer {sideSum(splits, 'writer')}%
      </p>
      <ul className="divide-y divide-line text-[13px]">
        {splits.map((s, i) => (
          <li key={i} className="flex items-center gap-3 py-1.5">
            <span className="min-w-0 flex-1 truncate text-ink">{s.name || 'Unnamed'}</span>
            <span className="text-[12px] text-ink-3">{s.side === 'writer' ? 'writer' : 'master'}</span>
            <span className="w-16 text-right tabular-nums text-ink">{typeof s.pct === 'number' ? s.pct : 0}%</span>
          </li>
        ))}
      </ul>
    </>
  )
}

function ClearanceBlock({ clearance }: { clearance: Track['clearance'] }) {
  const status = clearance?.status ?? 'unset'
  return (
    <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 text-[13px]">
      <dt className="text-ink-3">Status</dt>
      <dd className="text-ink">{CLEARANCE_LABELS[status] ?? status}</dd>
      {clearance?.masterControl && (
        <>
          <dt className="text-ink-3">Master controlled by</dt>
          <dd className="text-ink">{clearance.masterControl}</dd>
        </>
      )}
      {clearance?.pubControl && (
        <>
          <dt className="text-ink-3">Publishing controlled by</dt>
          <dd className="text-ink">{clearance.pubControl}</dd>
        </>
      )}
    </dl>
  )
}

/** A shared vaelo's release details. */
export function ReleaseBlockOf({ info, title }: { info: ReleaseInfo | null | undefined; title: string }) {
  return (
    <Block title={title}>
      <ReleaseBlock info={info} />
    </Block>
  )
}

/** The included details of one shared track; nothing when the share includes none. */
export function SharedDetails({ track, scope }: { track: SharedTrack; scope: Partial<ShareScope> | null | undefined }) {
  const parts = includedParts(scope, track)
  if (parts.length === 0) return null
  return (
    <div className="grid gap-3 md:grid-cols-2" data-testid="shared-details">
      {parts.includes('credits') && (
        <Block title="Credits">
          <CreditsBlock credits={track.credits ?? []} />
        </Block>
      )}
      {parts.includes('releaseInfo') && (
        <Block title="Release details">
          <ReleaseBlock info={track.releaseInfo} />
        </Block>
      )}
      {parts.includes('lyrics') && (
        <Block title="Lyrics">
          <LyricsBlock lyrics={track.lyrics} />
        </Block>
      )}
      {parts.includes('splits') && (
        <Block title="Splits">
          <SplitsBlock splits={track.splits ?? []} />
        </Block>
      )}
      {parts.includes('clearance') && (
        <Block title="Clearance">
          <ClearanceBlock clearance={track.clearance} />
        </Block>
      )}
    </div>
  )
}
