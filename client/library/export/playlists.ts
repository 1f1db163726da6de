// The two playlist files for DJ software: the XML that Rekordbox imports, and M3U8.

import type { Track } from '../../service/records'

export type PlaylistTrack = Partial<Pick<Track, 'title' | 'artistName' | 'durationSeconds' | 'audioUrl'>> & {
  analysis?: Partial<Pick<Track['analysis'], 'bpm' | 'key' | 'scale' | 'camelot'>> | null
}

// Characters XML 1.0 does not allow anywhere: C0 controls but tab, LF and CR; lone
// surrogates; U+FFFE and U+FFFF. One of them in a title makes the whole file unreadable.
const XML_FORBIDDEN = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g
const XML_SPECIAL = /[<>&"']/g

export function xmlEscape(value: unknown): string {
  if (value === null || value === undefined) return ''
  return String(value)
    .replace(XML_FORBIDDEN, '')
    .replace(XML_SPECIAL, (c) => `&#${c.charCodeAt(0)};`)
}

/** "Am", "F#m", "C"; empty without a key. */
export function shortKey(track: PlaylistTrack): string {
  const key = track.analysis?.key
  if (!key) return ''
  return track.analysis?.scale === 'minor' ? `${key}m` : key
}

const tempoOf = (t: PlaylistTrack) => {
  const bpm = t.analysis?.bpm
  return typeof bpm === 'number' && Number.isFinite(bpm) ? bpm : null
}
const seconds = (t: PlaylistTrack) => {
  const d = t.durationSeconds
  return typeof d === 'number' && Number.isFinite(d) ? Math.round(d) : 0
}
const attrs = (pairs: readonly (readonly [string, string | number] | null)[]) =>
  pairs
    .filter((p): p is readonly [string, string | number] => p !== null)
    .map(([name, value]) => `${name}="${value}"`)
    .join(' ')

export function djPlaylistXml(name: string, tracks: readonly PlaylistTrack[]): string {
  const collection = tracks
    .map((t, i) => {
      const bpm = tempoOf(t)
      const key = shortKey(t)
      return `    <TRACK ${attrs([
        ['TrackID', i + 1],
        ['Name', xmlEscape(t.title)],
        ['Artist', xmlEscape(t.artistName)],
        bpm !== null ? ['AverageBpm', bpm.toFixed(2)] : null,
        key ? ['Tonality', xmlEscape(key)] : null,
        ['TotalTime', seconds(t)],
        t.audioUrl ? ['Location', xmlEscape(t.audioUrl)] : null,
      ])}/>`
    })
    .join('\n')
  const playlist = tracks.map((_, i) => `      <TRACK Key="${i + 1}"/>`).join('\n')
  return [
    '<?xml version="1.0" encoding="UTF-8"?>',
    '<DJ_PLAYLISTS Version="1.0.0">',
    '  <PRODUCT Name="vaelo" Version="1.0" Company="vaelo"/>',
    `  <COLLECTION Entries="${tracks.length}">`,
    collection,
    '  </COLLECTION>',
    '  <PLAYLISTS>',
    '    <NODE Type="0" Name="ROOT" Count="1">',
    `      <NODE ${attrs([['Name', xmlEscape(name)], ['Type', '1'], ['KeyType', '0'], ['Entries', tracks.length]])}>`,
    playlist,
    '      </NODE>',
    '    </NODE>',
    '  </PLAYLISTS>',
    '</DJ_PLAYLISTS>',
  ].join('\n')
}

/** Line breaks and other control characters become spaces: a title never adds an entry. */
function oneLine(value: unknown): string {
  return String(value ?? '').replace(/[\u0000-\u001F\u007F-\u009F\u2028\u2029]/g, ' ')
}

export function m3u8Playlist(tracks: readonly PlaylistTrack[]): string {
  const lines = ['#EXTM3U']
  for (const t of tracks) {
    lines.push(`#EXTINF:${seconds(t)},${oneLine(t.artistName)} - ${oneLine(t.title)}`)
    const bpm = tempoOf(t)
    const key = shortKey(t)
    if (bpm !== null || key) lines.push(`# ${bpm ?? '?'} BPM · ${oneLine(key || t.analysis?.camelot || '?')}`)
    lines.push(t.audioUrl ? oneLine(t.audioUrl) : `# (no audio url) ${oneLine(t.title)}`)
  }
  return lines.join('\n')
}

/** Runs of anything but ASCII letters and digits become "-", then lower case; empty → fallback. */
export function exportSlug(name: string | null | undefined, fallback: string): string {
  const slug = (name ?? '').replace(/[^A-Za-z0-9]+/g, '-').toLowerCase()
  return slug || fallback
}
