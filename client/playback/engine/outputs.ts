// Which output plays the current item, and what the Dolby Atmos button says about it.
import type { Alternate, SpatialCapability } from '../../service'

export type OutputKind = 'native' | 'inpage' | 'silent' | 'none'

export interface OutputChoice {
  kind: OutputKind
  /** The address to play; null for the silent clock and for nothing loaded. */
  src: string | null
  trackId: string | null
}

type WithAlternates = { alternates?: readonly Alternate[] | null }
type Sourced = WithAlternates & { id: string; audioUrl?: string | null }

/** The address of the track's first Dolby Atmos deliverable, if it has one with audio. */
export function atmosSourceOf(track: WithAlternates | null | undefined): string | null {
  const alternate = track?.alternates?.find((a) => a?.kind === 'atmos')
  return alternate?.audioUrl || null
}

export function hasAtmosAlternate(track: WithAlternates | null | undefined): boolean {
  return Boolean(track?.alternates?.some((a) => a?.kind === 'atmos'))
}

/**
 * Native when spatial is on, the track has a spatial master and the host can play it;
 * the spatial master in the page when there is no host; else the track's own file; a
 * track without any audio runs the silent clock.
 */
export function chooseOutput(track: Sourced | null, spatial: boolean, nativeAvailable: boolean): OutputChoice {
  if (!track) return { kind: 'none', src: null, trackId: null }
  const spatialSrc = spatial ? atmosSourceOf(track) : null
  if (spatialSrc && nativeAvailable) return { kind: 'native', src: spatialSrc, trackId: track.id }
  const src = spatialSrc ?? (track.audioUrl || null)
  return src ? { kind: 'inpage', src, trackId: track.id } : { kind: 'silent', src: null, trackId: track.id }
}

/** The tooltip of the Dolby Atmos button. */
export function spatialButtonTitle(hostPresent: boolean, spatial: boolean, capability: SpatialCapability | null | undefined): string {
  if (!hostPresent) return 'Dolby Atmos plays in the desktop app on Atmos-capable output'
  if (capability && capability.available === false) {
    return `Atmos master ready — ${capability.reason || 'connect spatial-capable output (e.g. AirPods)'}`
  }
  const output = capability?.output ? ` · ${capability.output}` : ''
  if (!spatial) return `Play in Dolby Atmos${output}`
  return `Dolby Atmos: on${output}${capability?.headTracked ? ' · head-tracked' : ''}`
}

/** The length the views draw against: the record's, or the output's own when the record has none. */
export function effectiveDuration(recorded: number | null | undefined, measured: number | null | undefined): number {
  if (typeof recorded === 'number' && recorded > 0 && Number.isFinite(recorded)) return recorded
  return typeof measured === 'number' && measured > 0 && Number.isFinite(measured) ? measured : 0
}
