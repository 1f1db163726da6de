import { queries, type User } from '../../service'
import { Artwork } from '../../kit/Artwork'
import { Avatar } from '../../kit/Avatar'
import { Button } from '../../kit/Button'
import { EmptyState } from '../../kit/EmptyState'
import { Loaded } from '../../kit/Loaded'
import { useShell } from '../../kit/ShellContext'
import { countOf, formatDate } from '../../kit/format'
import { accountInitials } from '../../kit/initials'
import { messageDialog } from '../../kit/openStore'
import { pathFor, type Page } from '../../kit/routes'
import { PageHead } from './PageHead'
import { readableFacts } from './facts'

// Plain pages over what the service's operations return: a title and a list or a
// table of facts for each route.

type AnyRecord = Record<string, unknown>

function text(value: unknown): string {
  return typeof value === 'string' ? value : typeof value === 'number' ? String(value) : ''
}

function titleOf(r: AnyRecord): string {
  return text(r.name) || text(r.title) || text(r.displayName) || (r.username ? `@${text(r.username)}` : '') || 'Untitled'
}

function subtitleOf(r: AnyRecord): string {
  const parts = [text(r.artistName), text(r.description), r.username ? `@${text(r.username)}` : '', text(r.role), text(r.status)]
  const when = text(r.updatedAt) || text(r.createdAt) || text(r.startsAt) || text(r.date)
  if (when) parts.push(formatDate(when))
  if (Array.isArray(r.trackIds)) parts.push(countOf(r.trackIds.length, 'track'))
  if (Array.isArray(r.members)) parts.push(countOf(r.members.length, 'member'))
  return parts.filter(Boolean).join(' · ')
}

function RecordList({ items, route, empty }: { items: readonly AnyRecord[]; route?: (r: AnyRecord) => string | null; empty: string }) {
  const { Link } = useShell()
  if (items.length === 0) return <EmptyState title={empty} />
  return (
    <ul className="overflow-hidden rounded-xl border border-line bg-surface">
      {items.map((r, i) => {
        const to = route?.(r)
        const cover = (r.cover ?? r.artwork ?? (r.target as AnyRecord | undefined)?.cover) as string[] | undefined
        const body = (
          <>
            {cover ? <Artwork colors={cover} url={text(r.artworkUrl) || null} size={36} /> : <Avatar color={text(r.avatarColor) || text(r.color) || '#2f4156'} initials={accountInitials(titleOf(r), 'vaelo')} size={36} />}
            <span className="min-w-0 flex-1">
              <span className="block truncate text-[13.5px] font-medium text-ink">{titleOf(r)}</span>
              <span className="block truncate text-[12px] text-ink-3">{subtitleOf(r)}</span>
            </span>
          </>
        )
        return (
          <li key={text(r.id) || i} className="border-b border-line last:border-b-0">
            {to ? (
              <Link to={to} className="flex items-center gap-3.5 px-3.5 py-2.5 hover:bg-hover">
                {body}
              </Link>
            ) : (
              <div className="flex items-center gap-3.5 px-3.5 py-2.5">{body}</div>
            )}
          </li>
        )
      })}
    </ul>
  )
}

function Facts({ record }: { record: AnyRecord }) {
  const rows = Object.entries(record).filter(([, v]) => typeof v === 'string' || typeof v === 'number' || typeof v === 'boolean')
  return (
    <dl className="grid grid-cols-[max-content_1fr] gap-x-6 gap-y-2 rounded-xl border border-line bg-surface p-5 text-[13px]">
      {rows.map(([k, v]) => (
        <div key={k} className="contents">
          <dt className="text-ink-3">{k}</dt>
          <dd className="truncate text-ink">{String(v)}</dd>
        </div>
      ))}
    </dl>
  )
}

/** A record of the service shown without its ids, flags and addresses. */
function ReadableFacts({ record }: { record: AnyRecord }) {
  const facts = readableFacts(record)
  if (facts.length === 0) return null
  return <Facts record={Object.fromEntries(facts)} />
}

const asRecords = (list: unknown) => (Array.isArray(list) ? (list as AnyRecord[]) : [])

/** Profiles, videos and the press kit (the team's pages are the team room's). */
export function MemberFeaturePage({ page, user }: { page: Page; user: User | null | undefined }) {
  switch (page.kind) {
    case 'profile':
      return (
        <div>
          <Loaded options={queries.profile(page.username)}>
            {(p) => (
              <>
                <PageHead eyebrow="Profile" title={text(p.displayName) || `@${p.username}`}>
                  {p.username !== user?.username && (
                    <Button onClick={() => messageDialog.show({ fixedRecipient: p.username })}>Message</Button>
                  )}
                </PageHead>
                <ReadableFacts record={p as AnyRecord} />
              </>
            )}
          </Loaded>
          <h2 className="mt-8 mb-3 text-[15px] font-semibold">Feed</h2>
          <Loaded options={queries.profileFeed(page.username)}>{(posts) => <RecordList items={asRecords(posts)} empty="No posts yet" />}</Loaded>
        </div>
      )
    case 'videos':
      return (
        <div>
          <PageHead eyebrow="Catalog" title="Videos" />
          <Loaded options={queries.videos()}>{(list) => <RecordList items={asRecords(list)} empty="No videos yet" route={(v) => pathFor({ kind: 'video', id: text(v.id) })} />}</Loaded>
        </div>
      )
    case 'video':
      return <Loaded options={queries.video(page.id)}>{(v) => <><PageHead eyebrow="Video" title={titleOf(v as AnyRecord)} /><ReadableFacts record={v as AnyRecord} /></>}</Loaded>
    case 'epk':
      return (
        <div>
          <PageHead eyebrow="Tools" title="Press kit" />
          {user && <Facts record={{ Name: user.displayName ?? '', Username: `@${user.username ?? ''}`, Bio: user.bio ?? '', Headline: text(user.settings?.epkHeadline) }} />}
        </div>
      )
    default:
      return null
  }
}
