// The spatial player's commands on the host, as the interface's SpatialBridge table. Only the
// desktop program has a native player: in a plain browser there is no bridge, and the player
// keeps spatial tracks in the page.
import type { SpatialBridge, SpatialCapability, SpatialLoadOptions } from '../service'
import { hostInvoke, isInsideHost } from './invoke'

const command = (name: string, args?: Record<string, unknown>) => hostInvoke<null>(name, args).then(() => undefined)
const seconds = (name: string) => hostInvoke<number>(name).then((n) => (typeof n === 'number' && Number.isFinite(n) ? n : 0))

const hostSpatialBridge: SpatialBridge = {
  capability: () => hostInvoke<SpatialCapability>('atmos_capability'),
  load: (url: string, options: SpatialLoadOptions) =>
    command('atmos_load', { url, position: options.position, volume: options.volume, autoplay: options.autoplay }),
  play: () => command('atmos_play'),
  pause: () => command('atmos_pause'),
  seek: (value: number) => command('atmos_seek', { seconds: value }),
  setVolume: (volume: number) => command('atmos_set_volume', { volume }),
  stop: () => command('atmos_stop'),
  position: () => seconds('atmos_position'),
  duration: () => seconds('atmos_duration'),
}

/** The bridge inside the desktop program; null anywhere else. */
export function createSpatialBridge(): SpatialBridge | null {
  return isInsideHost() ? hostSpatialBridge : null
}
