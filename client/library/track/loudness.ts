import type { TrackLoudness, UserSettings } from '../../service'

// Loudness figures as the track page shows them, and the deliverables panel's note on how a
// master sits against the member's delivery target. The note informs: a master louder or
// quieter than a target is a choice, not a fault.

export interface LoudnessTarget {
  integratedLufs: number
  truePeakDbtp: number
}

export const DEFAULT_TARGET: LoudnessTarget = { integratedLufs: -14, truePeakDbtp: -1 }

/** The targets offered, in order: streaming services, quieter streaming, EBU R128 broadcast. */
export const TARGET_CHOICES: readonly (readonly [number, string])[] = [
  [-14, '−14 LUFS · streaming'],
  [-16, '−16 LUFS · quieter streaming'],
  [-23, '−23 LUFS · broadcast (EBU R128)'],
]

/** Within this many LU of the target a master counts as on target. */
const ON_TARGET_LU = 1

function inRange(v: unknown, low: number, high: number): v is number {
  return typeof v === 'number' && Number.isFinite(v) && v >= low && v <= high
}

export function targetOf(settings: UserSettings | null | undefined): LoudnessTarget {
  return {
    integratedLufs: inRange(settings?.loudnessTargetLufs, -40, -5) ? settings.loudnessTargetLufs : DEFAULT_TARGET.integratedLufs,
    truePeakDbtp: inRange(settings?.truePeakCeilingDbtp, -10, 0) ? settings.truePeakCeilingDbtp : DEFAULT_TARGET.truePeakDbtp,
  }
}

/** "−14.2", with a real minus sign; whole targets without decimals. */
export function signed(value: number, decimals = 1): string {
  const text = Math.abs(value).toFixed(decimals)
  if (Number(text) === 0) return (0).toFixed(decimals)
  return value < 0 ? `−${text}` : `+${text}`
}

export function loudnessFigures(l: TrackLoudness): { integrated: string; range: string; truePeak: string } {
  const peaks = l.truePeakDbtp.map((p) => (typeof p === 'number' ? signed(p) : '−∞'))
  return {
    integrated: typeof l.integratedLufs === 'number' ? `${signed(l.integratedLufs)} LUFS` : 'Silent',
    range: typeof l.loudnessRange === 'number' ? `${l.loudnessRange.toFixed(1)} LU` : '-',
    truePeak: peaks.length ? `${peaks.join(' / ')} dBTP` : '-',
  }
}

/** The loudest channel's true peak, or null when no channel has one. */
export function highestPeak(l: TrackLoudness): number | null {
  const peaks = l.truePeakDbtp.filter((p): p is number => typeof p === 'number')
  return peaks.length ? Math.max(...peaks) : null
}

/** The deliverables panel's lines for a measured master, and whether both figures meet the target. */
export function deliveryNotes(l: TrackLoudness, target: LoudnessTarget): { onTarget: boolean; lines: string[] } {
  const lines: string[] = []
  const want = `${signed(target.integratedLufs, 0)} LUFS`
  let loudnessOk = false
  if (typeof l.integratedLufs !== 'number') {
    lines.push('The master is silent, so it has no integrated loudness.')
  } else {
    // From the figure as shown, so the difference adds up with what the member reads.
    const diff = Math.round((Number(l.integratedLufs.toFixed(1)) - target.integratedLufs) * 10) / 10
    const now = `${signed(l.integratedLufs)} LUFS`
    if (Math.abs(diff) <= ON_TARGET_LU) {
      loudnessOk = true
      lines.push(`Integrated ${now} sits on the ${want} target.`)
    } else if (diff > 0) {
      lines.push(`Integrated ${now} is ${diff.toFixed(1)} LU above the ${want} target; services that normalise will play it about that much quieter.`)
    } else {
      lines.push(`Integrated ${now} is ${(-diff).toFixed(1)} LU below the ${want} target; services may play it quieter than other tracks.`)
    }
  }
  const peak = highestPeak(l)
  const ceiling = `${signed(target.truePeakDbtp, 0)} dBTP`
  const peakOk = peak === null || peak <= target.truePeakDbtp
  if (peak !== null) {
    lines.push(
      peakOk
        ? `True peak ${signed(peak)} dBTP stays under ${ceiling}.`
        : `True peak ${signed(peak)} dBTP is over ${ceiling}; lossy encodes of it may clip.`,
    )
  }
  return { onTarget: loudnessOk && peakOk, lines }
}
