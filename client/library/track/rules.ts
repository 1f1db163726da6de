// The track page's pure rules: similar tracks, tab order, download names, the BPM field,
// palettes, the player proxies of versions and alternates, and where comment dots sit.

import { TRACK_STATUSES, type Alternate, type Comment, type Palette, type Track, type TrackStatus, type TrackVersion } from '../../service/records'
import type { TrackPanel } from '../../kit/presets'
import { camelotFor, harmonicNeighbours } from '../filter/camelot'

export const STATUS_LABELS: Record<TrackStatus, string> = {
  idea: 'Idea',
  demo: 'Demo',
  rough: 'Rough',
  mix: 'Mix',
  master: 'Master',
  released: 'Released',
}

export const STATUSES: readonly TrackStatus[] = TRACK_STATUSES

/** "Unknown" in any case, or nothing at all, is no artist. */
export function isMissingArtist(name: string | null | undefined): boolean {
  const n = (name ?? '').trim().toLowerCase()
  return n === '' || n === 'unknown'
}

type SimilarTrack = Pick<Track, 'id' | 'tagIds' | 'artistName'> & { analysis?: Pick<Track['analysis'], 'bpm' | 'camelot' | 'key' | 'scale'> | null }

function codeOf(t: SimilarTrack): string | null {
  return t.analysis?.camelot || camelotFor(t.analysis?.key, t.analysis?.scale)
}

function tempoOf(t: SimilarTrack): number | null {
  const bpm = t.analysis?.bpm
  return typeof bpm === 'number' && Number.isFinite(bpm) && bpm !== 0 ? bpm : null
}

export const SIMILAR_LIMIT = 6

interface Probe {
  id: string
  tags: readonly string[]
  code: string | null
  neighbours: readonly string[]
  bpm: number | null
  artist: string | null
}

function probeOf(track: SimilarTrack): Probe {
  const code = codeOf(track)
  return {
    id: track.id,
    tags: [...new Set(track.tagIds ?? [])],
    code,
    neighbours: code ? harmonicNeighbours(code) : [],
    bpm: tempoOf(track),
    // Fresh uploads all read "Unknown": a shared missing name says nothing about the music.
    artist: isMissingArtist(track.artistName) ? null : track.artistName,
  }
}

function scoreAgainst(p: Probe, other: SimilarTrack): number {
  let score = 0
  const tags = other.tagIds
  if (tags && p.tags.length > 0) {
    for (let i = 0; i < tags.length; i++) {
      const id = tags[i]
      if (p.tags.includes(id) && tags.indexOf(id) === i) score += 2
    }
  }
  if (p.code) {
    const otherCode = codeOf(other)
    if (otherCode) {
      if (otherCode === p.code) score += 4
      else if (p.neighbours.includes(otherCode)) score += 3
    }
  }
  if (p.bpm !== null) {
    const otherBpm = tempoOf(other)
    if (otherBpm !== null) {
      const diff = Math.abs(p.bpm - otherBpm)
      if (diff <= 3) score += 2
      else if (diff <= 8) score += 1
    }
  }
  if (p.artist !== null && p.artist === other.artistName) score += 1
  return score
}

/** How alike another track is: shared tags, Camelot codes, tempo and artist. */
export function similarityScore(track: SimilarTrack, other: SimilarTrack): number {
  return scoreAgainst(probeOf(track), other)
}

/** The six tracks most like this one, best first; equal scores keep the library's order. */
export function similarTracks<T extends SimilarTrack>(track: SimilarTrack, library: readonly T[]): T[] {
  const p = probeOf(track)
  // The best six so far, kept sorted; a later track only enters with a higher score.
  const best: { t: T; score: number }[] = []
  for (let i = 0; i < library.length; i++) {
    const t = library[i]
    if (t.id === p.id) continue
    const score = scoreAgainst(p, t)
    if (score <= 0 || (best.length === SIMILAR_LIMIT && score <= best[SIMILAR_LIMIT - 1].score)) continue
    let at = best.length
    while (at > 0 && best[at - 1].score < score) at--
    best.splice(at, 0, { t, score })
    if (best.length > SIMILAR_LIMIT) best.pop()
  }
  return best.map((b) => b.t)
}

export type TrackTab = 'overview' | 'versions' | 'lyrics' | 'credits' | 'deliverables' | 'comments' | 'distribution' | 'analysis'

export const DEFAULT_TABS: readonly TrackTab[] = ['overview', 'versions', 'lyrics', 'credits', 'deliverables', 'comments', 'distribution', 'analysis']

export const TAB_LABELS: Record<TrackTab, string> = {
  overview: 'Overview',
  versions: 'Versions',
  lyrics: 'Lyrics',
  credits: 'Credits',
  deliverables: 'Deliverables',
  comments: 'Comments',
  distribution: 'Distribution',
  analysis: 'Analysis',
}

const PANEL_TABS: Record<TrackPanel, TrackTab> = {
  credits: 'credits',
  deliverables: 'deliverables',
  release: 'distribution',
  rights: 'distribution',
}

/** Overview, then the preset's panels in its order (each tab once), then the rest. */
export function tabOrder(panels: readonly string[]): TrackTab[] {
  const out: TrackTab[] = ['overview']
  for (const p of panels) {
    const tab = Object.hasOwn(PANEL_TABS, p) ? PANEL_TABS[p as TrackPanel] : undefined
    if (tab && !out.includes(tab)) out.push(tab)
  }
  for (const tab of DEFAULT_TABS) if (!out.includes(tab)) out.push(tab)
  return out
}

/** A title as a file name: ASCII letters, digits, "_", "-" and blanks; "track" when nothing is left. */
export function downloadBaseName(title: string | null | undefined): string {
  return (title ?? '').replace(/[^A-Za-z0-9_\s-]/g, '').trim() || 'track'
}

/** The BPM field's text as a tempo: its leading digits ("128.6" → 128), else null. */
export function parseBpm(text: string): number | null {
  const m = /^\s*(\d+)/.exec(text)
  if (!m) return null
  const n = Number(m[1])
  return Number.isSafeInteger(n) ? n : null
}

export const PITCHES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'] as const

const ENHARMONIC: Record<string, string> = {
  Db: 'C#', Eb: 'D#', Gb: 'F#', Ab: 'G#', Bb: 'A#', Cb: 'B', Fb: 'E', 'E#': 'F', 'B#': 'C',
}

/** The pitch list's entry for a stored key: flats read as their sharps; "-" for none. */
export function pitchChoice(key: string | null | undefined): string {
  if (!key) return '-'
  if ((PITCHES as readonly string[]).includes(key)) return key
  return Object.hasOwn(ENHARMONIC, key) ? ENHARMONIC[key] : '-'
}

export const ARTWORK_PALETTES: readonly (readonly [string, string, string, string])[] = [
  ['#3a2f5e', '#1c1830', '#5e4b8a', '#2a2348'],
  ['#4a3a2a', '#241c14', '#7a5e3a', '#352818'],
  ['#2a4a3a', '#142418', '#3a7a5e', '#183528'],
  ['#2a3a4a', '#141c24', '#3a5e7a', '#182835'],
  ['#4a2a3a', '#24141c', '#7a3a5e', '#351828'],
  ['#3a3a3a', '#171717', '#5e5e5e', '#262626'],
  ['#1f3a3a', '#0f2424', '#2f6a6a', '#163030'],
  ['#46423a', '#2a2620', '#736a55', '#332f29'],
]

/** A fresh palette: one hue, a muted saturation, four lightnesses. */
export function randomPalette(random: () => number = Math.random): string[] {
  const h = Math.floor(random() * 360)
  const s = 24 + Math.floor(random() * 22)
  return [`hsl(${h} ${s}% 30%)`, `hsl(${h} ${s}% 14%)`, `hsl(${h} ${s}% 42%)`, `hsl(${h} ${s}% 20%)`]
}

export function samePalette(a: Palette | null | undefined, b: readonly string[]): boolean {
  return !!a && a.length === b.length && a.every((c, i) => c.toLowerCase() === b[i].toLowerCase())
}

export const ALTERNATE_KINDS: readonly (readonly [string, string])[] = [
  ['instrumental', 'Instrumental'],
  ['tv', 'TV mix'],
  ['acappella', 'A cappella'],
  ['clean', 'Clean / radio'],
  ['radio', 'Radio edit'],
  ['extended', 'Extended'],
  ['stems', 'Stems'],
  ['atmos', 'Dolby Atmos'],
  ['alt', 'Alternate'],
]

export function kindLabel(kind: string): string {
  return ALTERNATE_KINDS.find(([k]) => k === kind)?.[1] ?? 'Alternate'
}

const VERSION_ARTWORK = ['#26262c', '#1c1c21', '#2f2f37', '#161519']

const NO_ANALYSIS: Track['analysis'] = { bpm: null, key: null, scale: null, camelot: null, energy: null, status: 'done' }

/** An archived version as a track the player can queue. */
export function versionProxy(track: Pick<Track, 'title'>, v: TrackVersion): Track {
  return {
    id: `ver_${v.id}`,
    title: `${track.title} (${v.label || 'older version'})`,
    artistName: '',
    artwork: VERSION_ARTWORK,
    audioUrl: v.audioUrl ?? null,
    peaks: v.peaks ?? null,
    durationSeconds: v.durationSeconds,
    fileSizeBytes: v.fileSizeBytes,
    fileFormat: v.fileFormat || 'WAV',
    status: 'demo',
    isExplicit: false,
    addedAt: v.createdAt,
    tagIds: [],
    analysis: NO_ANALYSIS,
  }
}

/** A deliverable as a track the player can queue; it keeps its own file format. */
export function alternateProxy(track: Pick<Track, 'title' | 'artistName' | 'artwork' | 'artworkUrl'>, a: Alternate): Track {
  return {
    id: `alt_${a.id}`,
    title: `${track.title} — ${a.label || kindLabel(a.kind)}`,
    artistName: track.artistName,
    artwork: track.artwork,
    artworkUrl: track.artworkUrl ?? null,
    audioUrl: a.audioUrl ?? null,
    durationSeconds: a.durationSeconds ?? 0,
    fileSizeBytes: a.fileSizeBytes,
    fileFormat: a.fileFormat || 'WAV',
    status: 'master',
    isExplicit: false,
    addedAt: a.createdAt,
    tagIds: [],
    analysis: NO_ANALYSIS,
  }
}

export interface CommentDot {
  id: string
  fraction: number
  seconds: number
  text: string
}

/**
 * One dot per timed comment within the track's length. A comment left on a longer earlier
 * version lies past the end of the current file and has no place on its waveform.
 */
export function commentDots(comments: readonly Comment[], duration: number): CommentDot[] {
  if (!(duration > 0) || !Number.isFinite(duration)) return []
  const out: CommentDot[] = []
  for (const c of comments) {
    const ts = c.timestampSeconds
    if (typeof ts !== 'number' || !Number.isFinite(ts) || ts < 0 || ts > duration) continue
    const who = c.authorName || c.authorUsername || 'note'
    out.push({ id: c.id, fraction: ts / duration, seconds: ts, text: `${who}: ${c.body}` })
  }
  return out
}

/** A seek target inside the track. */
export function clampSeek(seconds: number, duration: number): number {
  if (!Number.isFinite(seconds) || seconds < 0) return 0
  return duration > 0 && seconds > duration ? duration : seconds
}

const IMAGE_TYPES: Record<string, string> = {
  'image/jpeg': 'jpg',
  'image/jpg': 'jpg',
  'image/png': 'png',
  'image/gif': 'gif',
  'image/webp': 'webp',
}

/** A picture's file extension from its first bytes, else its declared type, else "jpg". */
export function imageExtension(head: Uint8Array, type = ''): string {
  const b = head
  if (b.length >= 8 && b[0] === 0x89 && b[1] === 0x50 && b[2] === 0x4e && b[3] === 0x47) return 'png'
  if (b.length >= 3 && b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff) return 'jpg'
  if (b.length >= 4 && b[0] === 0x47 && b[1] === 0x49 && b[2] === 0x46 && b[3] === 0x38) return 'gif'
  if (b.length >= 12 && String.fromCharCode(...b.slice(0, 4)) === 'RIFF' && String.fromCharCode(...b.slice(8, 12)) === 'WEBP') return 'webp'
  return IMAGE_TYPES[type.split(';')[0].trim().toLowerCase()] ?? 'jpg'
}

/** "3 plays · 1 listener". */
export function listensLine(count: number, listeners: number): string {
  return `${count} ${count === 1 ? 'play' : 'plays'} · ${listeners} ${listeners === 1 ? 'listener' : 'listeners'}`
}
