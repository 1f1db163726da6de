import { useEffect, useRef, useState, type ReactNode } from 'react'
import { Check, FileText, Plus, X } from 'lucide-react'
import { CLEARANCE_STATUSES, type ClearanceStatus, type ReleaseInfo, type Split, type Track } from '../../service'
import { Button } from '../../kit/Button'
import { cx } from '../../kit/cx'
import { downloadTextFile } from '../../kit/download'
import { Eyebrow } from '../../kit/Eyebrow'
import { CLEARANCE_LABELS } from '../credits/labels'
import { RELEASE_FIELDS } from '../credits/releaseFields'
import { CreditsEditor } from '../pickers/CreditsEditor'
import { fieldClass } from '../pickers/Suggestions'
import { useTracks } from '../useLibrary'
import { creditsRtf } from './creditsRtf'
import { releaseFieldProblem } from './releaseChecks'
import { releaseReadiness, splitConflicts } from './readiness'
import { reconcileRelease, releaseSaved, releaseValues, sameRelease, type ReleaseFormState, type ReleaseValues } from './releaseForm'
import { clearanceBody, newSplit, parsePct, splitHeader } from './rightsRows'
import { clearanceSaver, creditsSaver, libraryCreditNames, releaseSaver, splitsSaver, useSaver } from './savers'

// The track page's Credits and Distribution tabs. Each panel reads and saves its own
// part of the track; the page only chooses which one shows.

export interface TrackPanelProps {
  track: Track
}

function Section({ title, kicker, children, aside }: { title: string; kicker?: string; children: ReactNode; aside?: ReactNode }) {
  return (
    <section aria-label={title} className="min-w-0 rounded-xl border border-line bg-surface p-4">
      <div className="mb-3 flex items-start justify-between gap-3">
        <div>
          {kicker && <Eyebrow className="mb-0.5">{kicker}</Eyebrow>}
          <h2 className="text-[14px] font-medium text-ink">{title}</h2>
        </div>
        {aside}
      </div>
      {children}
    </section>
  )
}

// ---------------------------------------------------------------- credits

export function CreditsPanel({ track }: TrackPanelProps) {
  const { tracks } = useTracks()
  const names = libraryCreditNames(tracks)
  const { busy, latest } = useSaver(creditsSaver, track.id)
  // The newest list on its way, so a change made meanwhile builds on it and not on the stored one.
  const credits = latest ?? track.credits ?? []
  return (
    <Section title="Credits">
      <div aria-busy={busy} className={cx('transition-opacity', busy && 'opacity-60')}>
        <CreditsEditor credits={credits} names={names} onChange={(next) => void creditsSaver.save(track.id, next)} />
      </div>
    </Section>
  )
}

// ---------------------------------------------------------------- readiness

/** The checklist, score and split conflicts of one track (the overview's "Release readiness"). */
export function ReleaseReadinessView({ track, showConflicts = true }: TrackPanelProps & { showConflicts?: boolean }) {
  const r = releaseReadiness(track)
  return (
    <div>
      <div className="mb-1.5 flex items-baseline justify-between text-[13px]">
        <span className="text-ink">{r.summary}</span>
        <span className="tabular-nums text-ink-2">{`${r.percent}%`}</span>
      </div>
      <div role="progressbar" aria-label="Release readiness" aria-valuenow={r.percent} aria-valuemin={0} aria-valuemax={100} className="mb-3 h-1.5 overflow-hidden rounded-full bg-hover">
        <div className="h-full rounded-full bg-accent transition-[width]" style={{ width: `${r.percent}%` }} />
      </div>
      <ul className="grid grid-cols-2 gap-x-4 gap-y-1.5 text-[12.5px]">
        {r.checks.map((c) => (
          <li key={c.label} className={cx('flex items-center gap-1.5', c.passed ? 'text-ink' : 'text-ink-3')} data-passed={c.passed}>
            {c.passed ? <Check size={13} className="text-good" aria-label="Done" /> : <X size={13} aria-label="Missing" />}
            {c.label}
          </li>
        ))}
      </ul>
      {showConflicts && <SplitConflicts conflicts={r.conflicts} hasSplits={r.hasSplits} />}
    </div>
  )
}

function SplitConflicts({ conflicts, hasSplits }: { conflicts: readonly string[]; hasSplits: boolean }) {
  if (conflicts.length) {
    return (
      <div role="alert" className="mt-3 rounded-lg border border-warn/40 bg-warn/10 px-3 py-2 text-[12.5px] text-ink">
        <p className="mb-1 font-medium text-warn">{conflicts.length === 1 ? 'Split conflict' : 'Split conflicts'}</p>
        <ul>
          {conflicts.map((m) => (
            <li key={m}>{`• ${m}`}</li>
          ))}
        </ul>
      </div>
    )
  }
  if (!hasSplits) return null
  return (
    <p className="mt-3 flex items-center text-[12.5px] text-good">
      <Check size={13} aria-hidden />
      {' Splits add up correctly.'}
    </p>
  )
}

// ---------------------------------------------------------------- distribution

/** A track's title as a file name: letters, digits, "_", "-" and spaces only, else "track". */
export function fileBaseName(title: string): string {
  return title.replace(/[^A-Za-z0-9_\s-]/g, '').trim() || 'track'
}

/** Saves the credit sheet as "<base> - credits.rtf". */
export function downloadCreditSheet(track: Track): void {
  downloadTextFile(`${fileBaseName(track.title)} - credits.rtf`, creditsRtf(track), 'application/rtf')
}

export function DistributionPanel({ track }: TrackPanelProps) {
  return (
    <div className="space-y-4">
      <div className="grid items-start gap-4 lg:grid-cols-2">
        <Section title="Distribution" kicker="Distributor, label, ISRC, UPC">
          <ReleaseForm key={track.id} track={track} />
        </Section>
        <Section title="Rights & splits" kicker="Ownership + clearance">
          <RightsEditor key={track.id} track={track} />
        </Section>
      </div>
      <Section
        title="Release readiness"
        aside={
          <Button size="sm" onClick={() => downloadCreditSheet(track)}>
            <FileText size={13} />
            Credit sheet
          </Button>
        }
      >
        {/* The splits editor above shows its conflicts as they are typed. */}
        <ReleaseReadinessView track={track} showConflicts={false} />
      </Section>
    </div>
  )
}

function ReleaseForm({ track }: TrackPanelProps) {
  const id = track.id
  const { busy, latest, last } = useSaver(releaseSaver, id)
  const [form, setForm] = useState<ReleaseFormState>(() => ({
    // A save still on its way when the form is drawn again is what the member last typed.
    local: releaseValues(releaseSaver.latest(id) ?? track.releaseInfo),
    known: releaseValues(track.releaseInfo),
  }))
  const formRef = useRef(form)
  formRef.current = form
  const focused = useRef<string | null>(null)
  // The field being typed in says nothing until it is left: half a code is not yet wrong.
  const [editing, setEditing] = useState<string | null>(null)
  const stored = useRef(track.releaseInfo)
  stored.current = track.releaseInfo
  // Saves this form handed over whose outcome it has not yet taken in.
  const open = useRef(0)

  const reconcile = () => {
    if (open.current === 0 && !releaseSaver.busy(id)) setForm((f) => reconcileRelease(f, stored.current, focused.current))
  }
  useEffect(reconcile, [track.releaseInfo, busy])

  const commit = () => {
    const values: ReleaseValues = { ...formRef.current.local }
    if (sameRelease(values, releaseSaver.latest(id) ?? stored.current)) return
    open.current++
    void releaseSaver.save(id, values as ReleaseInfo).then((outcome) => {
      open.current--
      if (outcome === 'saved') setForm((f) => releaseSaved(f, values))
      reconcile()
    })
  }

  const status = busy ? 'Saving…' : last === 'saved' ? 'Saved' : 'Edits autosave'
  return (
    <div>
      <div className="grid gap-3 sm:grid-cols-2">
        {RELEASE_FIELDS.map((f) => {
          const problem = editing === f.key ? null : releaseFieldProblem(f.key, form.local[f.key])
          const problemId = `release-problem-${f.key}`
          return (
            <label key={f.key} className="block min-w-0">
              <span className="mb-1 block text-[12px] text-ink-2">{f.label}</span>
              <input
                aria-label={f.label}
                aria-invalid={problem ? true : undefined}
                aria-describedby={problem ? problemId : undefined}
                placeholder={f.placeholder}
                value={form.local[f.key] ?? ''}
                onChange={(e) => {
                  const text = e.target.value
                  setForm((s) => ({ ...s, local: { ...s.local, [f.key]: text } }))
                }}
                onFocus={() => {
                  focused.current = f.key
                  setEditing(f.key)
                }}
                onBlur={() => {
                  focused.current = null
                  setEditing(null)
                  commit()
                }}
                onKeyDown={(e) => e.key === 'Enter' && e.currentTarget.blur()}
                className={cx(fieldClass, problem && 'border-warn focus:border-warn')}
              />
              {problem && (
                <span id={problemId} data-testid="release-problem" className="mt-1 block text-[12px] text-warn">
                  {problem}
                </span>
              )}
            </label>
          )
        })}
      </div>
      <p role="status" className="mt-3 text-[12px] text-ink-3">
        {status}
      </p>
      {latest && busy && <span className="sr-only">Saving release details</span>}
    </div>
  )
}

interface SplitRow {
  key: number
  split: Split
  /** The percentage as typed, read when the field is left. */
  pctText: string
}

const rowField = 'h-9 rounded-lg border border-line bg-surface px-3 text-[13px] text-ink outline-none placeholder:text-ink-3 focus:border-accent'

let rowKeys = 0
const rowOf = (split: Split): SplitRow => ({ key: ++rowKeys, split, pctText: String(split.pct ?? 0) })

function RightsEditor({ track }: TrackPanelProps) {
  const id = track.id
  // Reset only for another track (the panel is keyed by it): answers never move these.
  const [clearance] = useState(() => clearanceSaver.latest(id) ?? track.clearance ?? { status: 'unset' as ClearanceStatus })
  const [status, setStatus] = useState<ClearanceStatus>(clearance.status ?? 'unset')
  const [master, setMaster] = useState(clearance.masterControl ?? '')
  const [pub, setPub] = useState(clearance.pubControl ?? '')
  const [rows, setRows] = useState<SplitRow[]>(() => (splitsSaver.latest(id) ?? track.splits ?? []).map(rowOf))
  const rowsRef = useRef(rows)
  rowsRef.current = rows

  const saveClearance = (next: { status?: ClearanceStatus; master?: string; pub?: string }) => {
    const body = clearanceBody(next.status ?? status, next.master ?? master, next.pub ?? pub)
    const before = clearanceSaver.latest(id) ?? track.clearance ?? { status: 'unset' }
    if (JSON.stringify(body) === JSON.stringify(clearanceBody(before.status ?? 'unset', before.masterControl ?? '', before.pubControl ?? ''))) return
    void clearanceSaver.save(id, body)
  }

  const saveSplits = (next: SplitRow[]) => {
    const splits = next.map((r) => r.split)
    const before = splitsSaver.latest(id) ?? track.splits ?? []
    if (JSON.stringify(splits) === JSON.stringify(before)) return
    void splitsSaver.save(id, splits)
  }
  const change = (key: number, edit: (r: SplitRow) => SplitRow, save: boolean) => {
    const next = rowsRef.current.map((r) => (r.key === key ? edit(r) : r))
    rowsRef.current = next
    setRows(next)
    if (save) saveSplits(next)
  }

  const splits = rows.map((r) => ({ ...r.split, pct: parsePct(r.pctText) }))
  const conflicts = rows.length ? splitConflicts(splits) : []
  return (
    <div className="space-y-5">
      <div>
        <h3 className="mb-2 text-[12.5px] font-medium text-ink-2">Clearance</h3>
        <div role="group" aria-label="Clearance" className="mb-3 flex flex-wrap gap-1.5">
          {CLEARANCE_STATUSES.map((s) => (
            <button
              key={s}
              type="button"
              aria-pressed={s === status}
              onClick={() => {
                setStatus(s)
                saveClearance({ status: s })
              }}
              className={cx(
                'rounded-lg border px-2.5 py-1 text-[12.5px] transition-colors',
                s === status ? 'border-accent bg-accent-soft text-ink' : 'border-line text-ink-2 hover:bg-hover hover:text-ink',
              )}
            >
              {CLEARANCE_LABELS[s]}
            </button>
          ))}
        </div>
        <div className="grid gap-2 sm:grid-cols-2">
          <input
            aria-label="Master controlled by"
            placeholder="Master controlled by…"
            value={master}
            onChange={(e) => setMaster(e.target.value)}
            onBlur={(e) => saveClearance({ master: e.target.value })}
            onKeyDown={(e) => e.key === 'Enter' && e.currentTarget.blur()}
            className={fieldClass}
          />
          <input
            aria-label="Publishing controlled by"
            placeholder="Publishing controlled by…"
            value={pub}
            onChange={(e) => setPub(e.target.value)}
            onBlur={(e) => saveClearance({ pub: e.target.value })}
            onKeyDown={(e) => e.key === 'Enter' && e.currentTarget.blur()}
            className={fieldClass}
          />
        </div>
      </div>

      <div>
        <div className="mb-2 flex items-baseline justify-between gap-2">
          <h3 className="text-[12.5px] font-medium text-ink-2">Splits</h3>
          <span data-testid="split-sums" className="text-[12px] tabular-nums text-ink-3">
            {splitHeader(splits)}
          </span>
        </div>
        <ul className="space-y-1.5">
          {rows.map((r, i) => (
            <li key={r.key} className="flex items-center gap-1.5">
              <input
                aria-label={`Split ${i + 1} name`}
                placeholder="Name"
                value={r.split.name}
                onChange={(e) => change(r.key, (x) => ({ ...x, split: { ...x.split, name: e.target.value } }), false)}
                onBlur={() => saveSplits(rowsRef.current)}
                onKeyDown={(e) => e.key === 'Enter' && e.currentTarget.blur()}
                className={cx(rowField, 'min-w-0 flex-1')}
              />
              <select
                aria-label={`Split ${i + 1} side`}
                value={r.split.side}
                onChange={(e) => change(r.key, (x) => ({ ...x, split: { ...x.split, side: e.target.value as Split['side'] } }), true)}
                className="h-9 rounded-lg border border-line bg-surface px-2 text-[13px] text-ink"
              >
                <option value="master">master</option>
                <option value="writer">writer</option>
              </select>
              <input
                aria-label={`Split ${i + 1} percent`}
                type="number"
                step="any"
                value={r.pctText}
                onChange={(e) => change(r.key, (x) => ({ ...x, pctText: e.target.value }), false)}
                onBlur={() => change(r.key, (x) => ({ ...x, split: { ...x.split, pct: parsePct(x.pctText) } }), true)}
                onKeyDown={(e) => e.key === 'Enter' && e.currentTarget.blur()}
                className={cx(rowField, 'w-20 shrink-0 tabular-nums')}
              />
              <span className="text-[12.5px] text-ink-3">%</span>
              <button
                type="button"
                aria-label="Remove split"
                onClick={() => {
                  const next = rowsRef.current.filter((x) => x.key !== r.key)
                  rowsRef.current = next
                  setRows(next)
                  saveSplits(next)
                }}
                className="flex h-8 w-8 shrink-0 items-center justify-center rounded-md text-ink-3 hover:bg-hover hover:text-ink"
              >
                <X size={14} />
              </button>
            </li>
          ))}
        </ul>
        <Button size="sm" variant="ghost" className="mt-2" onClick={() => setRows((rs) => [...rs, rowOf(newSplit())])}>
          <Plus size={13} />
          Add split
        </Button>
        <SplitConflicts conflicts={conflicts} hasSplits={rows.length > 0} />
      </div>
    </div>
  )
}
