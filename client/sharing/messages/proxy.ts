// The track the player plays for a song attached to a message. It never enters the cache:
// its id carries the attachment's, behind "att_".
import type { MessageAttachment, Track } from '../../service'

export const ATTACHMENT_PREFIX = 'att_'

/** Only a song with its track and an audio address can play. */
export function attachmentTrack(a: MessageAttachment, now: Date = new Date()): Track | null {
  if (a.kind !== 'song' || !a.track || !a.audioUrl) return null
  return {
    id: ATTACHMENT_PREFIX + a.id,
    title: a.track.title,
    artistName: a.track.artistName,
    artwork: a.track.artwork,
    artworkUrl: a.track.artworkUrl ?? null,
    audioUrl: a.audioUrl,
    durationSeconds: a.track.durationSeconds,
    fileFormat: 'WAV',
    fileSizeBytes: 0,
    status: 'master',
    isExplicit: false,
    addedAt: a.accessExpiresAt ?? now.toISOString(),
    tagIds: [],
    analysis: { bpm: null, key: null, scale: null, camelot: null, energy: null, status: 'done' },
  }
}
