import { useState } from 'react'
import { Check, Link2 } from 'lucide-react'
import { NEUTRAL_ARTWORK, runApiMutation, type Share } from '../../service'
import { notifyError } from '../../library/notices'
import { Artwork } from '../../kit/Artwork'
import { Button } from '../../kit/Button'
import { useShell } from '../../kit/ShellContext'
import { cx } from '../../kit/cx'
import { formatDate } from '../../kit/format'
import { pathFor, sharedTargetPath } from '../../kit/routes'
import { sentStatus } from './pitchTracker'

export type ShareRowMode = 'received' | 'sent'

/** Where a row's cover and title lead: a received share opens as shared, a sent one as the item itself. */
export function shareRowPath(share: Pick<Share, 'slug' | 'targetType' | 'targetId'>, mode: ShareRowMode): string {
  return mode === 'received' ? pathFor({ kind: 'sharedItem', slug: share.slug }) : sharedTargetPath(share.targetType, share.targetId)
}

export function revokeQuestion(share: Pick<Share, 'sharedWithUsername'>): string {
  const who = share.sharedWithUsername ? `@${share.sharedWithUsername}` : 'this link'
  return `Revoke access for ${who}? They’ll no longer be able to open it.`
}

function SaveButton({ share }: { share: Share }) {
  const [state, setState] = useState<'idle' | 'saving' | 'saved'>('idle')
  if (share.permission !== 'download') {
    // A stream-only share cannot be saved; a button that can only fail would mislead.
    return <span className="shrink-0 text-[12px] text-ink-3">Stream only</span>
  }
  const save = async () => {
    setState('saving')
    try {
      await runApiMutation('saveTrack', [share.targetId])
      setState('saved')
    } catch (error) {
      setState('idle')
      notifyError(error, 'Could not save the track.')
    }
  }
  return (
    <Button size="sm" aria-label="Save to library" title="Save to library" disabled={state !== 'idle'} onClick={() => void save()}>
      {state === 'saved' ? (
        <>
          <Check size={13} aria-hidden="true" /> Saved
        </>
      ) : state === 'saving' ? (
        'Saving…'
      ) : (
        'Save'
      )}
    </Button>
  )
}

function RevokeButton({ share }: { share: Share }) {
  const [busy, setBusy] = useState(false)
  const revoke = async () => {
    if (!window.confirm(revokeQuestion(share))) return
    setBusy(true)
    try {
      await runApiMutation('revokeShare', [share.id])
    } catch {
      // The list stays as it is; the share still works.
    } finally {
      setBusy(false)
    }
  }
  return (
    <Button size="sm" variant="ghost" disabled={busy} onClick={() => void revoke()}>
      Revoke
    </Button>
  )
}

/** One received or sent share: cover, title, who and how, and its one action. */
export function ShareRow({ share, mode }: { share: Share; mode: ShareRowMode }) {
  const { Link } = useShell()
  const to = shareRowPath(share, mode)
  const title = share.target?.title || 'Untitled'
  const status = mode === 'sent' ? sentStatus(share, (iso) => formatDate(iso)) : null
  return (
    <li className="flex items-center gap-3.5 border-b border-line px-3.5 py-2.5 last:border-b-0" data-testid="share-row" data-share-id={share.id}>
      <Link to={to} className="shrink-0" aria-hidden="true" tabIndex={-1}>
        <Artwork colors={share.target?.cover ?? NEUTRAL_ARTWORK} url={share.target?.artworkUrl ?? null} size={40} />
      </Link>
      <div className="min-w-0 flex-1">
        <Link to={to} className="block truncate text-[13.5px] font-medium text-ink hover:underline">
          {title}
        </Link>
        <p className="mt-0.5 flex flex-wrap items-center gap-x-1.5 gap-y-0.5 text-[12px] text-ink-3">
          <span className="rounded border border-line px-1.5 py-px text-[11px] uppercase tracking-wide">{share.targetType}</span>
          {mode === 'received' ? (
            <span>from @{share.sharedByUsername}</span>
          ) : share.sharedWithUsername ? (
            <span>to @{share.sharedWithUsername}</span>
          ) : (
            <span className="inline-flex items-center gap-0.5">
              <Link2 size={12} aria-hidden="true" /> link
            </span>
          )}
          <span>· {share.permission === 'download' ? 'download' : 'stream only'}</span>
          {share.expiresAt && <span>· exp {formatDate(share.expiresAt)}</span>}
          {status && (
            <span
              className={cx(
                'ml-1 rounded-full px-2 py-px text-[11px]',
                status === 'Not opened' ? 'bg-hover text-ink-3' : 'bg-accent-soft text-ink',
              )}
              data-testid="share-status"
            >
              {status}
            </span>
          )}
        </p>
      </div>
      {mode === 'received' && share.targetType === 'track' && <SaveButton share={share} />}
      {mode === 'sent' && <RevokeButton share={share} />}
    </li>
  )
}

export function ShareList({ shares, mode }: { shares: readonly Share[]; mode: ShareRowMode }) {
  return (
    <ul className="overflow-hidden rounded-xl border border-line bg-surface">
      {shares.map((s) => (
        <ShareRow key={s.id} share={s} mode={mode} />
      ))}
    </ul>
  )
}
