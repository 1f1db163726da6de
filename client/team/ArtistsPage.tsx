import { useState } from 'react'
import { ExternalLink, Pencil, Plus, Trash2 } from 'lucide-react'
import { queries, useApiMutation, type Artist } from '../service'
import { Avatar } from '../kit/Avatar'
import { Button } from '../kit/Button'
import { EmptyState } from '../kit/EmptyState'
import { Loaded } from '../kit/Loaded'
import { useShell } from '../kit/ShellContext'
import { countOf } from '../kit/format'
import { accountInitials } from '../kit/initials'
import { openExternal } from '../kit/openExternal'
import { effectivePreset, term } from '../kit/presets'
import { pathFor } from '../kit/routes'
import { notify, notifyError } from '../library/notices'
import { TrackList } from '../library/tracks/TrackList'
import { useMember, useTags, useTracks } from '../library/useLibrary'
import { PageTitle } from '../sharing/shares/PageTitle'
import { ConfirmDialog } from './ConfirmDialog'
import { ARTIST_COLOR, ArtistDialog } from './ArtistDialog'
import { siteOf } from './links'

export function ArtistsPage() {
  const { user } = useMember()
  const { Link, navigate } = useShell()
  const [adding, setAdding] = useState(false)
  const title = term(effectivePreset(user?.settings), 'artists', 'Artists')
  return (
    <div>
      <PageTitle eyebrow="Catalog" title={title}>
        <Button variant="primary" onClick={() => setAdding(true)}>
          <Plus size={15} aria-hidden="true" />
          Add artist
        </Button>
      </PageTitle>
      <Loaded
        options={queries.artists()}
        isEmpty={(list) => list.length === 0}
        empty={
          <EmptyState title="No artists yet" text="Keep your roster here: pictures, bios, links and every track credited to them.">
            <Button variant="primary" onClick={() => setAdding(true)}>Add artist</Button>
          </EmptyState>
        }
      >
        {(list) => (
          <ul className="grid grid-cols-[repeat(auto-fill,minmax(168px,1fr))] gap-4" aria-label={title}>
            {list.map((a) => (
              <li key={a.id}>
                <Link to={pathFor({ kind: 'artist', id: a.id })} className="group flex flex-col items-center rounded-2xl border border-line bg-surface px-4 pt-5 pb-4 text-center hover:bg-hover">
                  <Avatar color={ARTIST_COLOR} initials={accountInitials(a.name, 'vaelo')} imageUrl={a.imageUrl} size={96} />
                  <span className="mt-3 block w-full truncate text-[14px] font-semibold text-ink">{a.name}</span>
                  <span className="block text-[12px] text-ink-3">{countOf(a.trackCount ?? a.trackIds?.length ?? 0, 'track')}</span>
                </Link>
              </li>
            ))}
          </ul>
        )}
      </Loaded>
      {adding && <ArtistDialog onClose={() => setAdding(false)} onSaved={(a) => navigate(pathFor({ kind: 'artist', id: a.id }))} />}
    </div>
  )
}

/** The library's own rows for the tracks credited to the artist, looked up by id in the cached library. */
function ArtistTracks({ artist }: { artist: Artist }) {
  const { byId, loading } = useTracks()
  const { preset, notation } = useMember()
  const { byId: tagsById } = useTags()
  const tracks = (artist.trackIds ?? []).flatMap((id) => {
    const t = byId.get(id)
    return t ? [t] : []
  })
  if (loading) return null
  if (tracks.length === 0)
    return <EmptyState title="No tracks credited yet" text={`Tracks whose artist is “${artist.name}” show up here.`} />
  return <TrackList tracks={tracks} tagsById={tagsById} preset={preset} notation={notation} sort={null} />
}

function RemoveDialog({ artist, onClose }: { artist: Artist; onClose: () => void }) {
  const { navigate } = useShell()
  const remove = useApiMutation('deleteArtist')
  return (
    <ConfirmDialog
      eyebrow="Roster"
      title={`Remove ${artist.name}?`}
      confirm="Remove"
      pending={remove.isPending}
      onClose={onClose}
      onConfirm={() =>
        remove.mutate([artist.id], {
          onSuccess: () => {
            notify(`${artist.name} was removed from your roster`)
            navigate('/artists')
          },
          onError: (e) => notifyError(e, 'Couldn’t remove the artist.'),
        })
      }
    >
      Their picture, bio and links are deleted. Their tracks stay in your library.
    </ConfirmDialog>
  )
}

export function ArtistPage({ id }: { id: string }) {
  const [open, setOpen] = useState<'edit' | 'remove' | null>(null)
  return (
    <Loaded options={queries.artist(id)} failureTitle="Couldn’t load this artist">
      {(a) => (
        <div>
          <div className="mb-8 flex flex-wrap items-end gap-6">
            <Avatar color={ARTIST_COLOR} initials={accountInitials(a.name, 'vaelo')} imageUrl={a.imageUrl} size={144} className="shadow-xl" />
            <div className="min-w-0 flex-1">
              <PageTitle eyebrow="Artist" title={a.name}>
                <div className="flex gap-2">
                  <Button onClick={() => setOpen('edit')}>
                    <Pencil size={14} aria-hidden="true" />
                    Edit
                  </Button>
                  <Button variant="ghost" onClick={() => setOpen('remove')}>
                    <Trash2 size={14} aria-hidden="true" />
                    Remove
                  </Button>
                </div>
              </PageTitle>
              {a.bio && <p className="-mt-3 max-w-[680px] text-[13.5px] whitespace-pre-wrap text-ink-2">{a.bio}</p>}
              {a.links && a.links.length > 0 && (
                <div className="mt-3 flex flex-wrap gap-2">
                  {a.links.map((l, i) => (
                    <a
                      key={i}
                      href={l.url}
                      onClick={(e) => {
                        e.preventDefault()
                        void openExternal(l.url)
                      }}
                      className="inline-flex h-7 items-center gap-1.5 rounded-full border border-line bg-surface px-3 text-[12px] text-ink-2 hover:bg-hover hover:text-ink"
                    >
                      <ExternalLink size={12} aria-hidden="true" />
                      {l.label || siteOf(l.url)}
                    </a>
                  ))}
                </div>
              )}
            </div>
          </div>
          <div className="mb-3 flex items-baseline justify-between">
            <h2 className="text-[15px] font-semibold">Tracks</h2>
            <span className="text-[12.5px] text-ink-3">{countOf(a.trackCount ?? a.trackIds?.length ?? 0, 'track')}</span>
          </div>
          <ArtistTracks artist={a} />
          {open === 'edit' && <ArtistDialog artist={a} onClose={() => setOpen(null)} />}
          {open === 'remove' && <RemoveDialog artist={a} onClose={() => setOpen(null)} />}
        </div>
      )}
    </Loaded>
  )
}
