// How far a track is from release: eight checks and the split sums that do not add up.

import type { Track } from '../../service/records'
import { isMissingArtist } from './rules'

export interface ReadinessCheck {
  label: string
  passed: boolean
}

export interface Readiness {
  checks: ReadinessCheck[]
  passed: number
  percent: number
  conflicts: string[]
  hasSplits: boolean
}

type ReadinessTrack = Pick<Track, 'artworkUrl' | 'artistName' | 'credits' | 'releaseInfo' | 'tagIds' | 'splits'>

const filled = (v: unknown) => typeof v === 'string' && v.trim() !== ''

/** A sum as people write it: two decimals at most, no trailing zeros ("99.5"). */
function percentText(n: number): string {
  return String(Math.round(n * 100) / 100)
}

export function releaseReadiness(track: ReadinessTrack): Readiness {
  const info = track.releaseInfo ?? {}
  const splits = track.splits ?? []
  const checks: ReadinessCheck[] = [
    { label: 'Cover art', passed: !!track.artworkUrl },
    { label: 'Artist name', passed: !isMissingArtist(track.artistName) },
    { label: 'Credits', passed: (track.credits ?? []).length > 0 },
    { label: 'ISRC', passed: filled(info.isrc) },
    { label: 'Release date', passed: filled(info.releaseDate) },
    { label: 'Primary genre', passed: filled(info.primaryGenre) },
    { label: 'Tags', passed: (track.tagIds ?? []).length > 0 },
    { label: 'Ownership splits', passed: splits.length > 0 },
  ]
  const passed = checks.filter((c) => c.passed).length
  const conflicts: string[] = []
  for (const [side, name] of [
    ['master', 'Master'],
    ['writer', 'Writer'],
  ] as const) {
    const of = splits.filter((s) => s.side === side)
    if (of.length === 0) continue
    const sum = Math.round(of.reduce((acc, s) => acc + (typeof s.pct === 'number' && Number.isFinite(s.pct) ? s.pct : 0), 0) * 100) / 100
    if (Math.abs(sum - 100) > 0.01) conflicts.push(`${name} splits add up to ${percentText(sum)}% — should be 100%.`)
  }
  if (splits.some((s) => !(s.name ?? '').trim())) conflicts.push('A split is missing a name.')
  return { checks, passed, percent: Math.round((passed / 8) * 100), conflicts, hasSplits: splits.length > 0 }
}
