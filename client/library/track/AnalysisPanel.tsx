import { useEffect, useState } from 'react'
import { useApiMutation, type Scale, type Track } from '../../service'
import { Button } from '../../kit/Button'
import { useAnalysis } from '../../ingest'
import { camelotFor } from '../filter/camelot'
import { useTrackUpdate } from './parts'
import { loudnessFigures } from './loudness'
import { parseBpm, PITCHES, pitchChoice } from './rules'

const selectClass = 'h-9 rounded-lg border border-line bg-surface px-2 text-[13px] text-ink'

export function AnalysisPanel({ track }: { track: Track }) {
  const analysis = useAnalysis()
  const update = useTrackUpdate(track.id)
  const a = track.analysis
  const scanning = analysis.isScanning(track.id) || a?.status === 'running'
  const status = a?.status ?? 'pending'
  const hasAudio = !!track.audioUrl
  const stored = a?.bpm ?? null
  const [bpm, setBpm] = useState(stored === null ? '' : String(stored))
  useEffect(() => setBpm(stored === null ? '' : String(stored)), [stored])

  const commitBpm = () => {
    const n = parseBpm(bpm)
    if (n !== null && n !== stored) update({ bpm: n, analysisStatus: 'done' })
    else setBpm(stored === null ? '' : String(stored))
  }
  // A flat the analysis stored ("Eb") shows as its sharp; only a real choice is sent, so
  // opening the list and leaving it never rewrites the stored spelling.
  const pitch = pitchChoice(a?.key)
  const scale = a?.scale === 'minor' ? 'min' : a?.scale === 'major' ? 'maj' : '-'
  const camelot = a?.camelot || camelotFor(a?.key, a?.scale)
  // Loudness is measured by the service over the whole stored file, beside the page's scan.
  const measure = useApiMutation('measureLoudness')
  const measureLoudness = () => measure.mutate([track.id], { onError: () => {} })
  const loudness = a?.loudness ? loudnessFigures(a.loudness) : null

  return (
    <div className="max-w-xl space-y-5" data-testid="analysis-panel">
      <div className="flex flex-wrap items-center gap-3">
        <span className="text-[13px] font-medium text-ink" data-testid="analysis-status">
          {scanning ? 'Scanning…' : status === 'failed' ? 'Scan failed' : 'Key + tempo'}
        </span>
        <Button
          size="sm"
          disabled={!hasAudio || !analysis.supported || scanning}
          onClick={() => {
            analysis.scan(track)
            measureLoudness()
          }}
        >
          {status === 'failed' ? 'Retry' : status === 'done' ? 'Rescan' : 'Scan'}
        </Button>
      </div>
      {!hasAudio && <p className="text-[13px] text-ink-3">Upload audio to enable scanning.</p>}
      <div className="grid grid-cols-[max-content_1fr] items-center gap-x-5 gap-y-3 text-[13px]">
        <label htmlFor="analysis-bpm" className="text-ink-3">
          BPM
        </label>
        <input
          id="analysis-bpm"
          inputMode="numeric"
          placeholder="-"
          value={bpm}
          onChange={(e) => setBpm(e.target.value)}
          onBlur={commitBpm}
          onKeyDown={(e) => e.key === 'Enter' && e.currentTarget.blur()}
          className="h-9 w-28 rounded-lg border border-line bg-surface px-2 text-ink tabular-nums"
        />
        <span className="text-ink-3">Key</span>
        <div className="flex gap-2">
          <select
            aria-label="Key"
            value={pitch}
            onChange={(e) => {
              const v = e.target.value
              if (v !== pitch) update({ key: v === '-' ? null : v, analysisStatus: 'done' })
            }}
            className={selectClass}
          >
            {['-', ...PITCHES].map((p) => (
              <option key={p} value={p}>
                {p}
              </option>
            ))}
          </select>
          <select
            aria-label="Scale"
            value={scale}
            onChange={(e) => {
              const v = e.target.value
              if (v !== scale) update({ scale: v === 'min' ? 'minor' : v === 'maj' ? ('major' as Scale) : null, analysisStatus: 'done' })
            }}
            className={selectClass}
          >
            <option value="-">-</option>
            <option value="min">min</option>
            <option value="maj">maj</option>
          </select>
        </div>
        <span className="text-ink-3">Camelot</span>
        <span className="text-ink" data-testid="analysis-camelot">
          {camelot || '-'}
        </span>
        <span className="text-ink-3">Energy</span>
        <span className="text-ink">{typeof a?.energy === 'number' ? `${Math.round(a.energy * 100)}%` : '-'}</span>
        <span className="text-ink-3">Loudness</span>
        <span className="flex items-center gap-3 text-ink tabular-nums" data-testid="analysis-loudness">
          {loudness ? loudness.integrated : measure.isPending ? 'Measuring…' : '-'}
          {!loudness && hasAudio && !measure.isPending && (
            <Button size="sm" variant="ghost" onClick={measureLoudness}>
              Measure
            </Button>
          )}
        </span>
        {loudness && (
          <>
            <span className="text-ink-3">Loudness range</span>
            <span className="text-ink tabular-nums">{loudness.range}</span>
            <span className="text-ink-3">True peak</span>
            <span className="text-ink tabular-nums" data-testid="analysis-true-peak">
              {loudness.truePeak}
            </span>
          </>
        )}
      </div>
    </div>
  )
}
