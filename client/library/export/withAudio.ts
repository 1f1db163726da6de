// A set as one ZIP for the decks: a folder holding the DJ playlist XML, the M3U8 and the
// tracks' audio files, the playlists pointing at the files beside them. Signed streaming
// addresses expire; files on a stick do not.

import { Zip, ZipPassThrough } from 'fflate'
import { djPlaylistXml, exportSlug, m3u8Playlist, type PlaylistTrack } from './playlists'

export type SetTrack = PlaylistTrack & { id: string; fileFormat?: string | null }

// FAT32 and exFAT refuse these anywhere in a name, and Windows the control characters.
const FAT_FORBIDDEN = /[\u0000-\u001F\u007F"*/:<>?\\|]/g
// DOS device names stay reserved with any extension ("CON.wav" names the console).
const RESERVED = /^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9]|CONIN\$|CONOUT\$)$/i
/** Room for a name: FAT's limit is 255 UTF-16 units, deck players read far shorter paths. */
export const NAME_UNITS = 120

const REPLACEMENT: Record<string, string> = { '/': '-', '\\': '-', ':': ' -', '|': '-', '"': '\'' }

/** Cuts a text to `units` UTF-16 units without splitting a surrogate pair. */
function cut(text: string, units: number): string {
  if (text.length <= units) return text
  const end = /[\uD800-\uDBFF]/.test(text[units - 1]) ? units - 1 : units
  return text.slice(0, end)
}

/**
 * A file or folder name any FAT32 or exFAT stick (and Windows) takes as given: forbidden
 * characters replaced or dropped, no leading dots, no trailing dots or blanks (FAT drops
 * them silently), no device name, at most `units` UTF-16 units with the extension.
 */
export function fatSafeName(stem: string, extension = '', fallback = 'Track', units = NAME_UNITS): string {
  const ext = extension ? `.${extension}` : ''
  const tidy = (text: string) =>
    text
      .replace(/^[\s.]+/, '')
      .replace(/[\s.]+$/, '')
  let base = tidy(
    stem
      .normalize('NFC')
      .replace(FAT_FORBIDDEN, (c) => REPLACEMENT[c] ?? (c < ' ' || c === '\u007F' ? ' ' : ''))
      .replace(/\s+/g, ' '),
  )
  base = tidy(cut(base, Math.max(1, units - ext.length)))
  if (!base) base = fallback
  if (RESERVED.test(base.split('.')[0])) base = `_${base}`
  return base + ext
}

const TYPE_EXTENSIONS: Record<string, string> = {
  'audio/wav': 'wav',
  'audio/x-wav': 'wav',
  'audio/wave': 'wav',
  'audio/mpeg': 'mp3',
  'audio/mp3': 'mp3',
  'audio/aiff': 'aiff',
  'audio/x-aiff': 'aiff',
  'audio/flac': 'flac',
  'audio/x-flac': 'flac',
  'audio/mp4': 'm4a',
  'audio/x-m4a': 'm4a',
  'audio/aac': 'aac',
  'audio/ogg': 'ogg',
}

/** The file's extension: the track's format as the service names it, else its type's. */
export function audioExtension(fileFormat: string | null | undefined, type: string | null | undefined): string {
  const format = (fileFormat ?? '').trim().toLowerCase().replace(/^\./, '')
  if (/^[a-z0-9]{2,5}$/.test(format)) return format
  return TYPE_EXTENSIONS[(type ?? '').split(';')[0].trim().toLowerCase()] ?? 'audio'
}

/** Gives out names that differ on a case-insensitive file system, as FAT and exFAT are. */
export function nameKeeper(): (name: string) => string {
  const taken = new Set<string>()
  return (name) => {
    const dot = name.lastIndexOf('.')
    const stem = dot > 0 ? name.slice(0, dot) : name
    const ext = dot > 0 ? name.slice(dot) : ''
    let candidate = name
    for (let n = 2; taken.has(candidate.toLowerCase()); n++) candidate = `${cut(stem, NAME_UNITS - ext.length - 6)} (${n})${ext}`
    taken.add(candidate.toLowerCase())
    return candidate
  }
}

/** "03 Artist - Title": numbered in set order, so the folder lists in the set's order. */
export function audioStem(track: SetTrack, position: number, count: number): string {
  const number = String(position).padStart(Math.max(2, String(count).length), '0')
  const title = (track.title ?? '').trim() || 'Untitled'
  const artist = (track.artistName ?? '').trim()
  return `${number} ${artist ? `${artist} - ${title}` : title}`
}

/**
 * A relative reference to a file beside the playlist, as a `file:` address: "file:" and the
 * percent-encoded name. Resolved against the playlist's own address (RFC 3986 and the URL
 * standard both take a same-scheme reference as relative), it names the file beside it.
 */
export function besideAddress(fileName: string): string {
  return `file:${encodeURIComponent(fileName)}`
}

/** The two playlists with each track pointing at its file by name (null: no audio). */
export function localPlaylists(name: string, tracks: readonly SetTrack[], files: readonly (string | null)[]): { xml: string; m3u8: string } {
  const pointing = (address: (file: string) => string) => tracks.map((t, i) => ({ ...t, audioUrl: files[i] ? address(files[i]) : null }))
  return { xml: djPlaylistXml(name, pointing(besideAddress)), m3u8: m3u8Playlist(pointing((file) => file)) }
}

export interface ArchiveProgress {
  /** Tracks whose audio is in the archive so far. */
  done: number
  total: number
}

// Audio is already compressed or is PCM that deflate barely shrinks: stored as is, and fed
// in slices so the window keeps answering while a long set is packed.
const SLICE_BYTES = 4 << 20
const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0))

/**
 * An entry made on Unix: Debian's unzip reads the names of MS-DOS-made archives as code page
 * 437 even with the UTF-8 flag set, which garbles every accent; plain files, read by all.
 */
function entry(path: string): ZipPassThrough {
  const file = new ZipPassThrough(path)
  file.os = 3
  file.attrs = 0o100644 << 16
  return file
}

/** The ZIP's file name and the folder inside it, from the set's name. */
export function archiveNames(name: string): { zip: string; folder: string } {
  return { zip: `${exportSlug(name, 'set')}.zip`, folder: fatSafeName(name, '', 'Set') }
}

/**
 * Packs the set: `audioOf` gives each track's file (stored copy or download) and may throw
 * with a text for the member; tracks without an audio address get no file. The same track
 * twice in a set shares one file.
 */
export async function setArchive(
  name: string,
  tracks: readonly SetTrack[],
  audioOf: (track: SetTrack) => Promise<Blob>,
  onProgress: (progress: ArchiveProgress) => void = () => {},
): Promise<Blob> {
  const parts: BlobPart[] = []
  let chunks: Uint8Array[] = []
  let failure: Error | null = null
  const zip = new Zip((error, chunk) => {
    if (error) failure = error
    else chunks.push(chunk)
  })
  // Each file's bytes become a Blob of their own at once, so the copies read from storage
  // can go while the next file is read.
  const settle = () => {
    if (failure) throw failure
    if (chunks.length) parts.push(new Blob(chunks as BlobPart[]))
    chunks = []
  }
  const { folder } = archiveNames(name)
  const keep = nameKeeper()
  const fileOf = new Map<string, string>()
  const files: (string | null)[] = []
  const withAudio = tracks.filter((t) => t.audioUrl).length
  let done = 0
  onProgress({ done, total: withAudio })
  for (const [i, track] of tracks.entries()) {
    if (!track.audioUrl) {
      files.push(null)
      continue
    }
    const already = fileOf.get(track.id)
    if (already) {
      files.push(already)
    } else {
      const blob = await audioOf(track)
      const file = keep(fatSafeName(audioStem(track, i + 1, tracks.length), audioExtension(track.fileFormat, blob.type)))
      fileOf.set(track.id, file)
      files.push(file)
      const packed = entry(`${folder}/${file}`)
      zip.add(packed)
      for (let at = 0; at < blob.size; at += SLICE_BYTES) {
        packed.push(new Uint8Array(await blob.slice(at, at + SLICE_BYTES).arrayBuffer()))
        await nextTask()
      }
      packed.push(new Uint8Array(0), true)
      settle()
    }
    onProgress({ done: ++done, total: withAudio })
  }
  const playlists = localPlaylists(name, tracks, files)
  const stem = fatSafeName(name, '', 'Set')
  for (const [ext, text] of [
    ['xml', playlists.xml],
    ['m3u8', playlists.m3u8],
  ] as const) {
    const list = entry(`${folder}/${keep(fatSafeName(stem, ext))}`)
    zip.add(list)
    list.push(new TextEncoder().encode(text), true)
  }
  zip.end()
  settle()
  return new Blob(parts, { type: 'application/zip' })
}
