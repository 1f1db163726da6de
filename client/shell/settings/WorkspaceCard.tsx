import { Check } from 'lucide-react'
import { WORKFLOW_PRESETS } from '../../kit/presets'
import { cx } from '../../kit/cx'
import { Card } from './Field'
import { presetIcon } from './presetIcons'

/** One tile per workflow preset; a choice is sent at once. */
export function WorkspaceCard({ chosen, busy, onChoose, error }: { chosen: string; busy: boolean; onChoose: (id: string) => void; error: string | null }) {
  return (
    <Card title="Workspace">
      <p className="text-[13px] text-ink-2">Tailor vaelo's layout, navigation and wording to how you work. Switch anytime — it applies instantly.</p>
      <div className="grid gap-2 sm:grid-cols-2">
        {WORKFLOW_PRESETS.map((p) => {
          const on = p.id === chosen
          const Icon = presetIcon(p.id)
          return (
            <button
              key={p.id}
              type="button"
              title={p.tagline}
              aria-pressed={on}
              disabled={busy}
              onClick={() => onChoose(p.id)}
              className={cx(
                'flex items-start gap-3 rounded-lg border p-3 text-left transition-colors disabled:opacity-60',
                on ? 'border-accent bg-accent-soft' : 'border-line bg-canvas hover:bg-hover',
              )}
            >
              <Icon size={18} className="mt-0.5 shrink-0 text-ink-3" aria-hidden="true" />
              <span className="min-w-0 flex-1">
                <span className="block text-[13.5px] font-medium text-ink">{p.label}</span>
                <span className="block text-[12px] text-ink-3">{p.tagline}</span>
              </span>
              {on && <Check size={16} className="shrink-0 text-accent" aria-hidden="true" />}
            </button>
          )
        })}
      </div>
      {error && (
        <p role="alert" className="text-[12px] text-bad">
          {error}
        </p>
      )}
    </Card>
  )
}
