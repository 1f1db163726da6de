import { memo, useMemo, useState } from 'react'
import { Check, Copy, FileText, Pause, Play } from 'lucide-react'
import { runApiMutation, type MessageAttachment } from '../../service'
import { Artwork, swatchGradient } from '../../kit/Artwork'
import { Button } from '../../kit/Button'
import { cx } from '../../kit/cx'
import { attachmentAddress } from '../../kit/download'
import { useCopied } from '../../kit/useCopied'
import { useShell } from '../../kit/ShellContext'
import { pathFor } from '../../kit/routes'
import { countOf } from '../../kit/format'
import { buildSettings } from '../../settings'
import { playerStore, usePlayer } from '../../playback'
import { expiryLine } from './listening'
import { attachmentTrack } from './proxy'

const EXPIRED = ' access expired'

type SaveState = 'idle' | 'saving' | 'saved'

function SaveButton({ run }: { run: () => Promise<unknown> }) {
  const [state, setState] = useState<SaveState>('idle')
  return (
    <Button
      size="sm"
      disabled={state !== 'idle'}
      onClick={() => {
        setState('saving')
        // A refused save shows nothing; the button is ready again.
        run().then(
          () => setState('saved'),
          () => setState('idle'),
        )
      }}
    >
      {state === 'saving' ? 'Saving…' : state === 'saved' ? 'Saved' : 'Save to library'}
    </Button>
  )
}

function ForwardLink({ attachmentId }: { attachmentId: string }) {
  const [running, setRunning] = useState(false)
  const [link, setLink] = useState<{ url: string; locked: boolean } | null>(null)
  const [copied, copy] = useCopied(1500)
  if (!link)
    return (
      <Button
        size="sm"
        variant="ghost"
        disabled={running}
        onClick={() => {
          setRunning(true)
          runApiMutation('createForwardLink', [attachmentId]).then(
            (answer) => {
              setLink({ url: `${buildSettings.serviceOrigin.replace(/\/$/, '')}${answer.url}`, locked: answer.locked })
              setRunning(false)
            },
            () => setRunning(false),
          )
        }}
      >
        {running ? 'Generating…' : 'Get forward link'}
      </Button>
    )
  return (
    <div className="mt-2 w-full">
      <div className="flex items-center gap-1.5">
        <input
          readOnly
          value={link.url}
          aria-label="Forward link"
          onFocus={(e) => e.currentTarget.select()}
          className="h-7 min-w-0 flex-1 rounded-md border border-line bg-surface px-2 text-[12px] text-ink"
        />
        <Button size="sm" aria-label="Copy" title="Copy" onClick={() => void copy(link.url)}>
          {copied ? <Check size={13} aria-hidden="true" /> : <Copy size={13} aria-hidden="true" />}
        </Button>
      </div>
      <p className="mt-1 text-[11.5px] text-ink-3">{link.locked ? 'Locks to the first person who opens it.' : 'Anyone with this link can listen.'}</p>
    </div>
  )
}

function SongCard({ a, mine }: { a: MessageAttachment; mine: boolean }) {
  const proxy = useMemo(() => (a.expired ? null : attachmentTrack(a)), [a])
  const current = usePlayer((s) => (proxy && s.queue[s.index]?.id === proxy.id ? (s.isPlaying ? 'playing' : 'paused') : null))
  if (!proxy) {
    return (
      <div className="flex items-center gap-3 opacity-70">
        <Artwork colors={a.track?.artwork} url={a.track?.artworkUrl} size={44} className="grayscale" />
        <p className="min-w-0 text-[13px]">
          <span className="line-through">{a.track?.title || 'Song'}</span>
          <span className="text-ink-3">{EXPIRED}</span>
        </p>
      </div>
    )
  }
  return (
    <div>
      <div className="flex items-center gap-3">
        <button
          type="button"
          aria-label={current === 'playing' ? `Pause ${proxy.title}` : `Play ${proxy.title}`}
          onClick={() => {
            const s = playerStore.getState()
            if (current) s.toggle()
            else s.playTrack(proxy, [proxy])
          }}
          className="relative shrink-0"
        >
          <Artwork colors={proxy.artwork} url={proxy.artworkUrl} size={44} />
          <span className="absolute inset-0 flex items-center justify-center rounded-md bg-black/35 text-white">
            {current === 'playing' ? <Pause size={16} aria-hidden="true" /> : <Play size={16} aria-hidden="true" />}
          </span>
        </button>
        <div className="min-w-0">
          <p className="truncate text-[13px] font-medium text-ink">{proxy.title}</p>
          <p className="truncate text-[12px] text-ink-2">{proxy.artistName}</p>
          <p className="truncate text-[11.5px] text-ink-3">{expiryLine(a)}</p>
        </div>
      </div>
      <div className="mt-2 flex flex-wrap items-center gap-1.5">
        <ForwardLink attachmentId={a.id} />
        {!mine && <SaveButton run={() => runApiMutation('saveAttachmentSong', [a.id])} />}
      </div>
    </div>
  )
}

function VaeloCard({ a, mine }: { a: MessageAttachment; mine: boolean }) {
  const { navigate } = useShell()
  const v = a.vaelo
  return (
    <div>
      <div className="flex items-center gap-3">
        <span className="h-11 w-11 shrink-0 rounded-md" style={{ background: v?.artworkUrl ? `center / cover url("${v.artworkUrl}")` : swatchGradient(v?.cover) }} aria-hidden="true" />
        <div className="min-w-0">
          <p className="text-[11px] font-medium tracking-wide text-ink-3 uppercase">Vaelo</p>
          <p className="truncate text-[13px] font-medium text-ink">{v?.name || 'Vaelo'}</p>
          <p className="text-[12px] text-ink-3">
            {countOf(v?.trackCount ?? 0, 'track')}
            {a.expired && EXPIRED}
          </p>
        </div>
      </div>
      {v?.slug && !a.expired && (
        <div className="mt-2 flex gap-1.5">
          <Button size="sm" variant="ghost" onClick={() => navigate(pathFor({ kind: 'sharedItem', slug: v.slug }))}>
            Open
          </Button>
          {!mine && <SaveButton run={() => runApiMutation('saveSharedVaelo', [v.slug])} />}
        </div>
      )}
    </div>
  )
}

/** One attachment of a message: a song, a vaelo, an image or a file. */
export const AttachmentCard = memo(function AttachmentCard({ attachment: a, mine }: { attachment: MessageAttachment; mine: boolean }) {
  const gone = a.expired || !a.fileUrl
  const box = cx('w-full max-w-[340px] rounded-xl border border-line bg-surface p-3', mine ? 'self-end' : 'self-start')
  if (a.kind === 'image') {
    if (gone)
      return (
        <div className={box}>
          <span className="text-[12.5px] text-ink-2">{a.filename || 'image'}</span>
          <span className="text-[12.5px] text-ink-3">{EXPIRED}</span>
        </div>
      )
    return (
      // An outward link: the host hands new-window targets to the system browser.
      <a href={attachmentAddress(a.fileUrl!)} target="_blank" rel="noopener noreferrer" className={cx('block max-w-[340px] overflow-hidden rounded-xl border border-line', mine ? 'self-end' : 'self-start')}>
        <img src={a.fileUrl!} alt={a.filename || 'image'} loading="lazy" className="max-h-[280px] w-full object-cover" />
      </a>
    )
  }
  if (a.kind === 'file')
    return (
      <div className={box}>
        <span className="flex items-center gap-2 text-[13px]">
          <FileText size={16} className="shrink-0 text-ink-3" aria-hidden="true" />
          {gone ? (
            <span>
              <span className="text-ink-2">{a.filename || 'File'}</span>
              <span className="text-ink-3">{EXPIRED}</span>
            </span>
          ) : (
            <a href={attachmentAddress(a.fileUrl!)} target="_blank" rel="noopener noreferrer" className="truncate text-ink underline decoration-line-strong underline-offset-2 hover:decoration-ink">
              {a.filename || 'File'}
            </a>
          )}
        </span>
      </div>
    )
  return <div className={box}>{a.kind === 'vaelo' ? <VaeloCard a={a} mine={mine} /> : <SongCard a={a} mine={mine} />}</div>
})
