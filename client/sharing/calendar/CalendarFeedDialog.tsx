import { useEffect, useState } from 'react'
import { CalendarPlus, Check, Copy, RefreshCw } from 'lucide-react'
import { api, ApiError, type CalendarFeed } from '../../service'
import { Button } from '../../kit/Button'
import { Dialog } from '../../kit/Dialog'
import { useCopied } from '../../kit/useCopied'
import { FEED_FAILED, FEED_INTRO, FEED_TITLE, feedNotes } from './feed'

// The calendar's private feed address. Like a connection key it stays in this dialog's state
// only — never in a query entry, which the saved cache would keep on disk.

function failure(e: unknown): string {
  return e instanceof ApiError && e.message ? e.message : FEED_FAILED
}

function FeedDialog({ onClose }: { onClose: () => void }) {
  const [feed, setFeed] = useState<CalendarFeed | null>(null)
  const [error, setError] = useState<string | null>(null)
  const [renewing, setRenewing] = useState(false)
  const [copied, copy] = useCopied(1500)

  useEffect(() => {
    let live = true
    api.calendarFeed().then(
      (f) => live && setFeed(f),
      (e: unknown) => live && setError(failure(e)),
    )
    return () => {
      live = false
    }
  }, [])

  const renew = async () => {
    setRenewing(true)
    setError(null)
    try {
      setFeed(await api.renewCalendarFeed())
    } catch (e) {
      setError(failure(e))
    } finally {
      setRenewing(false)
    }
  }

  return (
    <Dialog onClose={onClose} title={FEED_TITLE} footer={<Button onClick={onClose}>Done</Button>}>
      <p className="text-[13px] text-ink-2">{FEED_INTRO}</p>
      {feed ? (
        <>
          <div className="mt-4 flex items-center gap-2">
            <input
              readOnly
              value={feed.url}
              aria-label="Calendar address"
              onFocus={(e) => e.currentTarget.select()}
              className="h-9 min-w-0 flex-1 truncate rounded-lg border border-line bg-surface px-3 font-mono text-[12px] text-ink"
            />
            <Button onClick={() => void copy(feed.url)}>
              {copied ? <Check size={15} aria-hidden="true" /> : <Copy size={15} aria-hidden="true" />}
              {copied ? 'Copied' : 'Copy'}
            </Button>
          </div>
          {feedNotes(feed).map((note) => (
            <p key={note} className="mt-3 text-[12.5px] text-ink-3">
              {note}
            </p>
          ))}
          <Button className="mt-3" size="sm" variant="ghost" disabled={renewing} onClick={() => void renew()}>
            <RefreshCw size={13} aria-hidden="true" />
            {renewing ? 'Making a new address…' : 'Make a new address'}
          </Button>
        </>
      ) : (
        !error && <p className="mt-4 text-[13px] text-ink-3">Getting your address…</p>
      )}
      {error && (
        <p className="mt-3 text-[13px] text-bad" role="alert">
          {error}
        </p>
      )}
    </Dialog>
  )
}

/** The calendar header's button and its dialog. */
export function CalendarFeedButton() {
  const [open, setOpen] = useState(false)
  return (
    <>
      <Button size="sm" variant="ghost" onClick={() => setOpen(true)}>
        <CalendarPlus size={14} aria-hidden="true" />
        {FEED_TITLE}
      </Button>
      {open && <FeedDialog onClose={() => setOpen(false)} />}
    </>
  )
}
