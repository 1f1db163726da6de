import { useState } from 'react'
import { MessageSquare } from 'lucide-react'
import { selectCurrent, usePlayer } from '../../playback'
import { cx } from '../../kit/cx'
import { FeedbackDialog } from './FeedbackDialog'

/** The floating "Feedback" button; it stands above the player bar while a track is loaded. */
export function FeedbackButton() {
  const [open, setOpen] = useState(false)
  const playing = usePlayer((s) => selectCurrent(s) !== null)
  return (
    <>
      <button
        type="button"
        aria-label="Report bugs and give feedback"
        onClick={() => setOpen(true)}
        data-testid="feedback-button"
        className={cx(
          'fixed right-4 z-30 flex h-9 items-center gap-2 rounded-full border border-line bg-raised px-3 text-[13px] text-ink-2 shadow-[var(--shadow-pop)] transition-[bottom] hover:text-ink sm:right-6',
          playing ? 'bottom-[92px]' : 'bottom-4',
        )}
      >
        <MessageSquare size={15} aria-hidden="true" />
        <span className="hidden sm:inline">Feedback</span>
      </button>
      {open && <FeedbackDialog onClose={() => setOpen(false)} />}
    </>
  )
}
