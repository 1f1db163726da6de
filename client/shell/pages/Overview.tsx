import { useQuery } from '@tanstack/react-query'
import { ArrowRight, Bell, CheckCircle2, Folder, MessageCircle, Play, Share2, Upload } from 'lucide-react'
import type { ReactNode } from 'react'
import { queries, type Track, type User } from '../../service'
import { Artwork } from '../../kit/Artwork'
import { Button } from '../../kit/Button'
import { Eyebrow } from '../../kit/Eyebrow'
import { useShell } from '../../kit/ShellContext'
import { newVaeloDialog, uploadDialog } from '../../kit/openStore'
import { playFromList } from '../../playback'
import { greeting, needsYouLine, needsYouToday, type NeedsItem } from '../overview'

const KIND_ICON: Record<NeedsItem['kind'], ReactNode> = {
  message: <MessageCircle size={16} aria-hidden="true" />,
  share: <Share2 size={16} aria-hidden="true" />,
  notification: <Bell size={16} aria-hidden="true" />,
}

function Section({ title, aside, children }: { title: ReactNode; aside?: ReactNode; children: ReactNode }) {
  return (
    <section className="mt-10">
      <div className="mb-3 flex items-baseline justify-between gap-3">
        <h2 className="text-[15px] font-semibold">{title}</h2>
        {aside}
      </div>
      {children}
    </section>
  )
}

function NeedsList({ items }: { items: NeedsItem[] }) {
  const { navigate } = useShell()
  if (items.length === 0) {
    return (
      <div className="flex min-h-24 flex-1 flex-col items-center justify-center gap-2 rounded-xl border border-line bg-surface px-4 py-6 text-[13px] text-ink-3">
        <CheckCircle2 size={22} className="text-good" aria-hidden="true" />
        You’re all caught up.
      </div>
    )
  }
  return (
    <ul className="overflow-hidden rounded-xl border border-line bg-surface">
      {items.map((item) => (
        <li key={item.key} className="flex items-center gap-3.5 border-b border-line px-4 py-3 last:border-b-0">
          <span className="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg bg-accent-soft text-accent">{KIND_ICON[item.kind]}</span>
          <span className="min-w-0 flex-1">
            <span className="block truncate text-[13.5px] text-ink">{item.title}</span>
            <span className="block truncate text-[12px] text-ink-3">{item.subtitle}</span>
          </span>
          <Button size="sm" onClick={() => navigate(item.route)}>
            {item.action}
          </Button>
        </li>
      ))}
    </ul>
  )
}

function TrackCard({ track, onPlay }: { track: Track; onPlay: () => void }) {
  return (
    <button type="button" onClick={onPlay} className="group min-w-0 rounded-xl p-2 text-left hover:bg-hover">
      <span className="relative block">
        <Artwork colors={track.artwork} url={track.artworkUrl} size="100%" rounded="rounded-lg" className="aspect-square" />
        <span className="absolute right-2 bottom-2 flex h-9 w-9 translate-y-1 items-center justify-center rounded-full bg-accent text-accent-ink opacity-0 shadow-lg transition group-hover:translate-y-0 group-hover:opacity-100">
          <Play size={15} fill="currentColor" aria-hidden="true" />
        </span>
      </span>
      <span className="mt-2 block truncate text-[13px] font-medium text-ink">{track.title || 'Untitled'}</span>
      <span className="block truncate text-[12px] text-ink-3">{track.artistName}</span>
    </button>
  )
}

export function OverviewPage({ user }: { user: User | null | undefined }) {
  const { Link, navigate } = useShell()
  const conversations = useQuery(queries.conversations()).data
  const received = useQuery(queries.receivedShares()).data
  const notifications = useQuery(queries.notifications()).data
  const tracksQuery = useQuery(queries.tracks())
  const recentsQuery = useQuery(queries.recents())
  const tracks = tracksQuery.data
  const recents = recentsQuery.data

  const items = needsYouToday(conversations, received, notifications)
  const jump = (recents && recents.length > 0 ? recents : (tracks ?? [])).slice(0, 6)
  // Until the lists are in, the page stays quiet rather than showing an empty account.
  const settled = (q: { data: unknown; isError: boolean; fetchStatus: string }) => q.data !== undefined || q.isError || q.fetchStatus === 'paused'
  const listsLoaded = settled(tracksQuery) && settled(recentsQuery)

  return (
    <div>
      <h1 className="text-[28px] font-semibold tracking-tight">{greeting(new Date().getHours(), user)}</h1>

      <div className="mt-6 grid gap-4 lg:grid-cols-[minmax(0,1fr)_300px]">
        <div className="order-2 flex flex-col lg:order-1">
          <div className="mb-3 flex items-baseline gap-2">
            <h2 className="text-[15px] font-semibold">Needs you today</h2>
            <span className="rounded-full bg-raised px-2 py-px text-[11.5px] tabular-nums text-ink-2">{items.length}</span>
          </div>
          <NeedsList items={items} />
        </div>
        <div className="order-1 flex flex-col justify-between rounded-2xl border border-line bg-[linear-gradient(150deg,var(--color-accent-soft),transparent_60%)] bg-surface p-5 lg:order-2">
          <div>
            <Eyebrow>Your catalog</Eyebrow>
            <p className="mt-2 text-[30px] leading-none font-semibold tabular-nums" aria-busy={!settled(tracksQuery)}>
              {!tracks ? (
                <span className="inline-block h-[30px] w-24 animate-pulse rounded-md bg-hover align-bottom" />
              ) : (
                <>
                  {tracks.length} <span className="text-[15px] font-medium text-ink-2">{tracks.length === 1 ? 'track' : 'tracks'}</span>
                </>
              )}
            </p>
            <p className="mt-3 text-[13px] text-ink-2">Pick up where you left off</p>
            <p className="text-[12.5px] text-ink-3">{needsYouLine(items.length)}</p>
          </div>
          <Button variant="primary" className="mt-5 self-start" onClick={uploadDialog.openUpload}>
            <Upload size={15} aria-hidden="true" /> Upload audio
          </Button>
        </div>
      </div>

      <Section title="Quick actions">
        <div className="grid grid-cols-2 gap-2.5 sm:grid-cols-4">
          {[
            { label: 'Upload', icon: Upload, primary: true, run: uploadDialog.openUpload },
            { label: 'New vaelo', icon: Folder, run: () => newVaeloDialog.show() },
            { label: 'Shared with me', icon: Share2, run: () => navigate('/shared') },
            { label: 'Messages', icon: MessageCircle, run: () => navigate('/messages') },
          ].map(({ label, icon: Icon, primary, run }) => (
            <button
              key={label}
              type="button"
              onClick={run}
              className={
                primary
                  ? 'flex h-12 items-center gap-2.5 rounded-xl bg-accent px-4 text-[13px] font-semibold text-accent-ink hover:bg-accent-strong'
                  : 'flex h-12 items-center gap-2.5 rounded-xl border border-line bg-surface px-4 text-[13px] font-medium text-ink hover:bg-hover'
              }
            >
              <Icon size={16} aria-hidden="true" /> {label}
            </button>
          ))}
        </div>
      </Section>

      <Section
        title="Jump back in"
        aside={
          <Link to="/library" className="inline-flex items-center gap-1 text-[12.5px] text-ink-2 hover:text-ink">
            Library <ArrowRight size={13} aria-hidden="true" />
          </Link>
        }
      >
        {!listsLoaded && jump.length === 0 ? (
          <div className="h-[120px] animate-pulse rounded-xl bg-surface" aria-busy="true" />
        ) : jump.length === 0 ? (
          <p className="rounded-xl border border-dashed border-line-strong px-4 py-8 text-center text-[13px] text-ink-3">
            Upload audio to start your catalog.
          </p>
        ) : (
          <div className="-mx-2 grid grid-cols-3 gap-1 sm:grid-cols-4 xl:grid-cols-6">
            {jump.map((t, i) => (
              <TrackCard key={t.id} track={t} onPlay={() => playFromList(jump, i)} />
            ))}
          </div>
        )}
      </Section>
    </div>
  )
}
