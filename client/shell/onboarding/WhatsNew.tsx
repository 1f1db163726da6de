import { AudioLines, Bot, Disc3, Radar, Scale, ShieldCheck, type LucideIcon } from 'lucide-react'
import { Button } from '../../kit/Button'
import { Dialog } from '../../kit/Dialog'
import { Confetti } from './Confetti'

const FEATURES: readonly [LucideIcon, string, string][] = [
  [AudioLines, 'Dolby Atmos', 'Play your masters in true, head-tracked Dolby Atmos on desktop — the first catalog platform to do it.'],
  [Disc3, 'Sync to your decks', 'Export any set to Rekordbox XML or M3U8 — order, key & BPM carry straight to your CDJs.'],
  [Scale, 'Rights & clearance', 'One-stop / cleared / restricted status, splits, ISRC & ISWC — export a distributor CSV or PRO cue sheet.'],
  [Radar, 'Pitch tracker', 'See who opened each pitch and what they played, grouped by recipient — feedback stays pinned to each version.'],
  [Bot, 'AI, built in', 'Auto-transcribe lyrics, and connect vaelo to Claude (MCP) to search and work your catalog with AI.'],
  [ShieldCheck, 'DMCA protection', 'A built-in takedown flow + repeat-infringer policy. You always own your music.'],
]

/** The release announcement; any way out counts as seen. */
export function WhatsNew({ confetti, onDismiss }: { confetti: boolean; onDismiss: (tour: boolean) => void }) {
  return (
    <>
      <Dialog
        onClose={() => onDismiss(false)}
        eyebrow={<span className="rounded-full bg-accent px-2 py-0.5 text-[10px] tracking-[0.08em] text-accent-ink">New</span>}
        title="The biggest vaelo update yet"
        width="max-w-[680px]"
        footer={
          <>
            <Button onClick={() => onDismiss(true)}>Take a quick tour</Button>
            <Button variant="primary" onClick={() => onDismiss(false)}>
              Let’s go
            </Button>
          </>
        }
      >
        <p>Rebuilt around how the industry actually works — from immersive playback to the paperwork. Here’s what’s new.</p>
        <div className="mt-4 grid gap-2.5 sm:grid-cols-2">
          {FEATURES.map(([Icon, title, text]) => (
            <div key={title} className="rounded-lg border border-line bg-canvas p-3">
              <div className="flex items-center gap-2 text-[13.5px] font-medium text-ink">
                <Icon size={16} className="text-accent" aria-hidden="true" />
                {title}
              </div>
              <p className="mt-1 text-[12.5px] text-ink-3">{text}</p>
            </div>
          ))}
        </div>
        <div className="mt-4 rounded-lg border border-line bg-surface p-3">
          <div className="text-[13px] font-medium text-ink">It’s a beta — tell us what breaks</div>
          <p className="mt-0.5 text-[12.5px] text-ink-3">
            Hit the Feedback button in the bottom-right corner anytime to report a bug or share an idea. We read every one.
          </p>
        </div>
      </Dialog>
      {confetti && <Confetti />}
    </>
  )
}
