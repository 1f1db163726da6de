// How a DJ set moves: harmonic transitions, the tempo range, the energy strip and what mixes
// well after the last track. Only the stored Camelot code counts, never one derived from
// the key, so the panel shows what the member's library says.

import type { Track } from '../../service/records'
import { harmonicNeighbours } from '../filter/camelot'

export type SetTrack = Pick<Track, 'id' | 'title' | 'artistName'> & {
  analysis?: Partial<Pick<Track['analysis'], 'camelot' | 'bpm' | 'key' | 'scale' | 'energy'>> | null
}

const tempoOf = (t: SetTrack) => {
  const bpm = t.analysis?.bpm
  return typeof bpm === 'number' && Number.isFinite(bpm) ? bpm : null
}
const codeOf = (t: SetTrack) => t.analysis?.camelot || null

export function isHarmonicStep(a: string | null | undefined, b: string | null | undefined): boolean {
  if (!a || !b) return false
  return harmonicNeighbours(a).includes(b)
}

export function setKeyLabel(track: SetTrack): string {
  const code = codeOf(track)
  if (code) return code
  const key = track.analysis?.key
  if (key) return track.analysis?.scale === 'minor' ? `${key}m` : key
  return '—'
}

/** One flag per adjacent pair; a pair where either track lacks a code is a clash. */
export function transitions(tracks: readonly SetTrack[]): boolean[] {
  const out: boolean[] = []
  for (let i = 1; i < tracks.length; i++) out.push(isHarmonicStep(codeOf(tracks[i - 1]), codeOf(tracks[i])))
  return out
}

/** "<low> BPM" or "<low>–<high> BPM"; null when no track has a tempo. */
export function tempoRange(tracks: readonly SetTrack[]): string | null {
  const tempos = tracks.map(tempoOf).filter((bpm): bpm is number => bpm !== null)
  if (tempos.length === 0) return null
  const low = Math.min(...tempos)
  const high = Math.max(...tempos)
  return low === high ? `${low} BPM` : `${low}–${high} BPM`
}

/** The strip's column: height in percent of the strip, and opacity. */
export function energyColumn(track: SetTrack): { height: number; opacity: number } {
  const raw = track.analysis?.energy
  const energy = typeof raw === 'number' && Number.isFinite(raw) ? raw : 0
  return { height: Math.max(6, energy * 100), opacity: 0.35 + energy * 0.6 }
}

/** Beats per minute either side of the last tempo: 6 up to 100 BPM, 6 per cent above. */
export function tempoReach(bpm: number): number {
  return Math.max(6, bpm * 0.06)
}

/**
 * Up to six library tracks that mix after the set's last one: not in the set, within its
 * harmonic neighbours and tempo reach (inclusive), closest tempo first, ties in library order.
 */
export function mixSuggestions<T extends SetTrack>(tracks: readonly SetTrack[], library: readonly T[]): T[] {
  const last = tracks.at(-1)
  if (!last) return []
  const code = codeOf(last)
  const bpm = tempoOf(last)
  if (!code || bpm === null) return []
  const targets = new Set(harmonicNeighbours(code))
  const reach = tempoReach(bpm)
  const inSet = new Set(tracks.map((t) => t.id))
  const candidates: { track: T; diff: number; index: number }[] = []
  library.forEach((track, index) => {
    const c = codeOf(track)
    const b = tempoOf(track)
    if (inSet.has(track.id) || !c || b === null || !targets.has(c)) return
    const diff = Math.abs(b - bpm)
    if (diff <= reach + 1e-9) candidates.push({ track, diff, index })
  })
  candidates.sort((a, b) => a.diff - b.diff || a.index - b.index)
  return candidates.slice(0, 6).map((c) => c.track)
}
