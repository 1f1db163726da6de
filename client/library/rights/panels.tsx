import type { Track } from '../../service'

// The track page's Credits and Distribution tabs. Each panel reads and saves its own
// part of the track; the page only chooses which one shows.

export interface TrackPanelProps {
  track: Track
}

export function CreditsPanel(_: TrackPanelProps) {
  return null
}

export function DistributionPanel(_: TrackPanelProps) {
  return null
}
