import type { TrackPanelProps } from '../rights/panels'

// The track page's Lyrics tab.

export function LyricsPanel(_: TrackPanelProps) {
  return null
}
