import { useMemo, useState } from 'react'
import { useQuery } from '@tanstack/react-query'
import { Check, Download, Lock, Pause, Play, RotateCw } from 'lucide-react'
import { ApiError, queries, runApiMutation, type SharedItem, type Track } from '../../service'
import { playFromList, selectCurrent, usePlayer } from '../../playback'
import { Artwork } from '../../kit/Artwork'
import { Button } from '../../kit/Button'
import { EmptyState } from '../../kit/EmptyState'
import { saveAddress } from '../../kit/download'
import { Eyebrow } from '../../kit/Eyebrow'
import { useShell } from '../../kit/ShellContext'
import { Spinner } from '../../kit/Spinner'
import { TrackCommentsSlot } from '../../kit/TrackCommentsSlot'
import { formatDate, formatDuration } from '../../kit/format'
import { pathFor } from '../../kit/routes'
import { ReleaseBlockOf, SharedDetails, type SharedTrack } from './SharedDetails'

const messageOf = (error: unknown, fallback: string) => (error instanceof ApiError && error.message ? error.message : fallback)

/**
 * "/shared/<slug>": a track or vaelo someone shared, opened inside the program. It plays
 * through the share (so the sender sees the plays), saves to the library when the share
 * allows download, and for a track holds the comments the recipient leaves on it.
 */
export function SharedItemPage({ slug }: { slug: string }) {
  // Read afresh on each visit: a share revoked or expired since it was saved must not play on.
  const q = useQuery({ ...queries.share(slug), refetchOnMount: 'always' })
  // The service's refusal outranks a saved copy; a failed connection does not.
  const refused = q.error instanceof ApiError
  if (q.data && !refused) return <SharedItemView item={q.data} slug={slug} />
  if (q.isError) {
    const error = q.error
    if (error instanceof ApiError && error.status === 401) return <UnlockForm slug={slug} prompt={error.message} />
    return (
      <EmptyState title={messageOf(error, 'Couldn’t open this share')} text={error instanceof ApiError ? 'Ask the sender for a new share.' : 'Check your connection and try again.'}>
        {!(error instanceof ApiError) && (
          <Button onClick={() => void q.refetch()}>
            <RotateCw size={14} aria-hidden="true" /> Retry
          </Button>
        )}
      </EmptyState>
    )
  }
  return (
    <div className="flex justify-center py-16" role="status" aria-label="Loading">
      <Spinner size={22} />
    </div>
  )
}

/** A password-protected link: the password once, then the member stays admitted. */
function UnlockForm({ slug, prompt }: { slug: string; prompt: string }) {
  const [password, setPassword] = useState('')
  const [error, setError] = useState<string | null>(null)
  const [busy, setBusy] = useState(false)
  const unlock = async () => {
    if (!password.trim() || busy) return
    setBusy(true)
    setError(null)
    try {
      await runApiMutation('unlockShare', [slug, password])
    } catch (e) {
      setError(messageOf(e, 'Could not open this share.'))
    } finally {
      setBusy(false)
    }
  }
  return (
    <form
      className="mx-auto mt-10 max-w-sm rounded-2xl border border-line bg-surface p-6"
      onSubmit={(e) => {
        e.preventDefault()
        void unlock()
      }}
    >
      <p className="flex items-center gap-2 text-[15px] font-semibold text-ink">
        <Lock size={15} aria-hidden="true" /> {prompt}
      </p>
      <label htmlFor="share-unlock" className="mt-4 mb-1.5 block text-[12px] font-medium text-ink-3">
        Password
      </label>
      <input
        id="share-unlock"
        type="password"
        value={password}
        onChange={(e) => setPassword(e.target.value)}
        autoFocus
        className="h-9 w-full rounded-lg border border-line bg-raised px-3 text-[13.5px] text-ink outline-none focus:border-accent"
      />
      {error && (
        <p role="alert" className="mt-2 text-[12.5px] text-bad">
          {error}
        </p>
      )}
      <Button type="submit" variant="primary" className="mt-4 w-full" disabled={busy || !password.trim()}>
        {busy ? 'Opening…' : 'Open'}
      </Button>
    </form>
  )
}

function SaveAction({ item, slug }: { item: SharedItem; slug: string }) {
  const { Link } = useShell()
  const [state, setState] = useState<'idle' | 'saving' | 'saved'>('idle')
  const [saved, setSaved] = useState<string | null>(null)
  const [error, setError] = useState<string | null>(null)
  const { share } = item
  if (share.permission !== 'download') {
    return (
      <span className="inline-flex h-9 items-center rounded-lg border border-line px-3.5 text-[13px] text-ink-3" title="The sender allows streaming only">
        Stream only
      </span>
    )
  }
  const save = async () => {
    setState('saving')
    setError(null)
    try {
      if (share.targetType === 'vaelo') {
        const vaelo = await runApiMutation('saveSharedVaelo', [slug])
        setSaved(pathFor({ kind: 'vaelo', id: vaelo.id }))
      } else {
        const track = await runApiMutation('saveSharedTrack', [slug, item.tracks[0]?.id ?? share.targetId])
        setSaved(pathFor({ kind: 'track', id: track.id }))
      }
      setState('saved')
    } catch (e) {
      setState('idle')
      setError(messageOf(e, 'Could not save.'))
    }
  }
  return (
    <>
      <Button aria-label="Save to library" title="Save to library" disabled={state !== 'idle'} onClick={() => void save()}>
        {state === 'saved' ? (
          <>
            <Check size={14} aria-hidden="true" /> Saved
          </>
        ) : state === 'saving' ? (
          'Saving…'
        ) : (
          'Save'
        )}
      </Button>
      {saved && (
        <Link to={saved} className="text-[12.5px] text-ink-2 underline hover:text-ink">
          Open in your library
        </Link>
      )}
      {error && (
        <p role="alert" className="basis-full text-[12.5px] text-bad">
          {error}
        </p>
      )}
    </>
  )
}

const hasDetails = (scope: SharedItem['share']['scope']) => Boolean(scope && Object.values(scope).some(Boolean))

function SharedItemView({ item, slug }: { item: SharedItem; slug: string }) {
  const me = useQuery(queries.me()).data
  const { share, vaelo } = item
  // Plays of these copies count for the share, not as the member's own.
  const tracks = useMemo<Track[]>(() => item.tracks.map((t) => ({ ...t, shareSlug: slug })), [item.tracks, slug])
  const current = usePlayer(selectCurrent)
  const isPlaying = usePlayer((s) => s.isPlaying)
  const playingHere = current?.shareSlug === slug && isPlaying
  const track = share.targetType === 'track' ? (tracks[0] ?? null) : null
  const title = vaelo?.name ?? track?.title ?? share.target?.title ?? 'Untitled'
  const own = Boolean(me?.username && me.username === share.sharedByUsername)
  const details = [
    own ? (share.sharedWithUsername ? `to @${share.sharedWithUsername}` : 'your link') : `from @${share.sharedByUsername}`,
    share.permission === 'download' ? 'Download allowed' : 'Stream only',
    share.expiresAt ? `expires ${formatDate(share.expiresAt)}` : '',
  ].filter(Boolean)

  const playAll = () => {
    if (tracks.length === 0) return
    if (current?.shareSlug === slug) playFromList(tracks, Math.max(0, tracks.findIndex((t) => t.id === current.id)))
    else playFromList(tracks, 0)
  }

  return (
    <div>
      <div className="mb-8 flex flex-wrap items-end gap-5">
        <Artwork
          colors={vaelo?.cover ?? track?.artwork ?? share.target?.cover}
          url={vaelo?.artworkUrl ?? track?.artworkUrl ?? share.target?.artworkUrl ?? null}
          size={160}
          rounded="rounded-xl"
          className="shadow-xl"
        />
        <div className="min-w-0 flex-1">
          <Eyebrow className="mb-1.5">Shared {share.targetType}</Eyebrow>
          <h1 className="truncate text-[26px] font-semibold tracking-tight" data-testid="shared-title">
            {title}
          </h1>
          {(track?.artistName || vaelo?.artist) && <p className="text-[14px] text-ink-2">{track?.artistName || vaelo?.artist}</p>}
          <p className="mt-1 text-[12.5px] text-ink-3">{details.join(' · ')}</p>
          <div className="mt-4 flex flex-wrap items-center gap-2">
            <Button variant="primary" disabled={tracks.length === 0} onClick={playAll} aria-label={playingHere ? 'Pause' : 'Play'}>
              {playingHere ? <Pause size={14} fill="currentColor" aria-hidden="true" /> : <Play size={14} fill="currentColor" aria-hidden="true" />}
              {playingHere ? 'Pause' : 'Play'}
            </Button>
            {!own && <SaveAction item={item} slug={slug} />}
            {track?.downloadUrl && (
              // The service's attachment answer names the file; the window stays where it is.
              <Button variant="ghost" onClick={() => void saveAddress(track.downloadUrl!).catch(() => {})}>
                <Download size={14} aria-hidden="true" /> Download
              </Button>
            )}
          </div>
        </div>
      </div>

      {track && (
        <div className="mb-8">
          <SharedDetails track={track as SharedTrack} scope={share.scope} />
        </div>
      )}
      {vaelo && share.scope?.releaseInfo && (
        <div className="mb-6">
          <ReleaseBlockOf info={vaelo.releaseInfo} title="Release details" />
        </div>
      )}

      {share.targetType === 'vaelo' && (
        <ol className="overflow-hidden rounded-xl border border-line bg-surface" aria-label="Tracks">
          {tracks.length === 0 && <li className="px-4 py-6 text-center text-[13px] text-ink-3">This vaelo has no tracks yet.</li>}
          {tracks.map((t, i) => {
            const isCurrent = current?.shareSlug === slug && current.id === t.id
            return (
              <li key={t.id} className="flex flex-wrap items-center gap-3 border-b border-line px-3.5 py-2 last:border-b-0" data-testid="shared-track">
                <button
                  type="button"
                  onClick={() => playFromList(tracks, i)}
                  aria-label={isCurrent && isPlaying ? `Pause ${t.title}` : `Play ${t.title}`}
                  className="flex h-8 w-8 shrink-0 items-center justify-center rounded-full text-ink-2 hover:bg-hover hover:text-ink"
                >
                  {isCurrent && isPlaying ? <Pause size={14} fill="currentColor" aria-hidden="true" /> : <Play size={14} fill="currentColor" aria-hidden="true" />}
                </button>
                <Artwork colors={t.artwork} url={t.artworkUrl} size={32} />
                <span className="min-w-0 flex-1">
                  <span className={isCurrent ? 'block truncate text-[13.5px] font-medium text-accent' : 'block truncate text-[13.5px] font-medium text-ink'}>
                    {t.title || 'Untitled'}
                  </span>
                  <span className="block truncate text-[12px] text-ink-3">{t.artistName}</span>
                </span>
                <span className="text-[12px] tabular-nums text-ink-3">{formatDuration(t.durationSeconds)}</span>
                {hasDetails(share.scope) && (
                  <details className="basis-full pt-2 pb-1 [&:not([open])]:pb-0">
                    <summary className="cursor-pointer text-[12px] text-ink-3 hover:text-ink">Details</summary>
                    <div className="pt-2">
                      <SharedDetails track={t as SharedTrack} scope={share.scope} />
                    </div>
                  </details>
                )}
              </li>
            )
          })}
        </ol>
      )}

      {track && (
        <section className="mt-2" aria-label="Comments">
          <TrackCommentsSlot trackId={track.id} track={track} />
        </section>
      )}
    </div>
  )
}
