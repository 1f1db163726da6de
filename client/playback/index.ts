// Playback: the player store, the engine that turns it into sound, the player's views and
// the waveform. Other rooms start and control playback only through the store.
export {
  playerStore,
  usePlayer,
  selectCurrent,
  selectUpcoming,
  currentOf,
  createPlayerStore,
  playFromList,
  PLAYER_DEFAULTS,
} from './playerStore'
export type { PlayerState, PlayerStore, PlayerData, QueueItem, RepeatMode } from './playerStore'
export { PlaybackEngine, reportPlay } from './engine/PlaybackEngine'
export { MediaSessionSync } from './engine/MediaSessionSync'
export { pointTrack } from './engine/readyCopies'
export { watchCatalogue } from './engine/catalogueSync'
export { playbackStatus, usePlaybackStatus } from './engine/status'
export { spatialButtonTitle, effectiveDuration, hasAtmosAlternate } from './engine/outputs'
export { PlayerOverlays } from './views/PlayerOverlays'
export { PlayerBar } from './views/PlayerBar'
export { NowPlayingView } from './views/NowPlayingView'
export { QueuePanel } from './views/QueuePanel'
export { VolumeSlider } from './views/VolumeSlider'
export { Waveform } from './waveform/Waveform'
export type { WaveformProps } from './waveform/Waveform'
export { TrackWaveform, PlayerWaveform } from './waveform/TrackWaveform'
export type { TrackWaveformProps } from './waveform/TrackWaveform'
export { barNoise, barValues } from './waveform/bars'
