// How ready a track is for release: eight checks in a fixed order, and the ways its splits
// fail to add up. Read by the track page's overview; nothing here is validated on save.
// Splits count as ready only when each kind adds up to 100 %, not merely when one exists.

import type { Split, Track } from '../../service/records'

export type ReadinessTrack = Pick<Track, 'artistName' | 'artworkUrl' | 'credits' | 'releaseInfo' | 'tagIds' | 'splits'>

export interface ReadinessCheck {
  label: string
  passed: boolean
}

export interface ReleaseReadiness {
  checks: ReadinessCheck[]
  passed: number
  /** round(passed ÷ 8 × 100): 0, 13, 25, 38, 50, 63, 75, 88, 100. */
  percent: number
  /** "3/8 complete". */
  summary: string
  conflicts: string[]
  /** Whether the track has any split (shown as "Splits add up correctly." without conflicts). */
  hasSplits: boolean
}

const filled = (value: string | null | undefined) => typeof value === 'string' && value.length > 0

export function releaseReadiness(track: ReadinessTrack): ReleaseReadiness {
  const artist = (track.artistName ?? '').trim().toLowerCase()
  const info = track.releaseInfo ?? {}
  const checks: ReadinessCheck[] = [
    { label: 'Cover art', passed: filled(track.artworkUrl) },
    { label: 'Artist name', passed: artist !== '' && artist !== 'unknown' },
    { label: 'Credits', passed: (track.credits?.length ?? 0) > 0 },
    { label: 'ISRC', passed: filled(info.isrc) },
    { label: 'Release date', passed: filled(info.releaseDate) },
    { label: 'Primary genre', passed: filled(info.primaryGenre) },
    { label: 'Tags', passed: (track.tagIds?.length ?? 0) > 0 },
    { label: 'Ownership splits', passed: splitsAddUp(track.splits ?? []) },
  ]
  const passed = checks.filter((c) => c.passed).length
  return {
    checks,
    passed,
    percent: Math.round((passed / checks.length) * 100),
    summary: `${passed}/${checks.length} complete`,
    conflicts: splitConflicts(track.splits ?? []),
    hasSplits: (track.splits?.length ?? 0) > 0,
  }
}

const SIDES = [
  ['master', 'Master'],
  ['writer', 'Writer'],
] as const

/** A share as a number; anything else (text, null, NaN) counts 0. */
export function shareOf(split: Pick<Split, 'pct'>): number {
  const pct = split.pct as unknown
  return typeof pct === 'number' && Number.isFinite(pct) ? pct : 0
}

/** A side's sum to two decimals, printed without trailing zeros ("99.5", "100"). */
export function sideSum(splits: readonly Pick<Split, 'pct' | 'side'>[], side: string): number {
  const sum = splits.filter((s) => s.side === side).reduce((acc, s) => acc + shareOf(s), 0)
  const rounded = Math.round(sum * 100) / 100
  return Object.is(rounded, -0) ? 0 : rounded
}

// Two-decimal sums still carry binary noise (100 − 99.99 is 0.010000000000005).
const TOLERANCE = 0.01 + 1e-9

/**
 * Ownership is ready only when it is whole: at least one split, and each kind present (master,
 * writer) adding up to 100 %. Missing names are a conflict of their own, not of ownership.
 */
export function splitsAddUp(splits: readonly Split[]): boolean {
  if (splits.length === 0) return false
  return SIDES.every(([side]) => !splits.some((s) => s.side === side) || Math.abs(sideSum(splits, side) - 100) <= TOLERANCE)
}

export function splitConflicts(splits: readonly Split[]): string[] {
  const out: string[] = []
  for (const [side, name] of SIDES) {
    if (!splits.some((s) => s.side === side)) continue
    const sum = sideSum(splits, side)
    if (Math.abs(sum - 100) > TOLERANCE) out.push(`${name} splits add up to ${sum}% — should be 100%.`)
  }
  if (splits.some((s) => (typeof s.name === 'string' ? s.name : '').trim() === '')) out.push('A split is missing a name.')
  return out
}
