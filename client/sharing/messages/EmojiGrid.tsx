import { EMOJI_SET } from './emoji'

/** The full grid of emoji; `chosen` highlights the member's own. */
export function EmojiGrid({ onPick, chosen }: { onPick: (emoji: string) => void; chosen?: ReadonlySet<string> }) {
  return (
    <div className="grid grid-cols-8 gap-0.5" role="group" aria-label="Emoji">
      {EMOJI_SET.map((e) => (
        <button
          key={e}
          type="button"
          onClick={() => onPick(e)}
          aria-pressed={chosen ? chosen.has(e) : undefined}
          className={`flex h-8 w-8 items-center justify-center rounded-md text-[18px] hover:bg-hover ${chosen?.has(e) ? 'bg-accent-soft' : ''}`}
        >
          {e}
        </button>
      ))}
    </div>
  )
}
