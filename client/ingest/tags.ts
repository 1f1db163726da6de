// Title and artist from a file's own tags (ID3, Vorbis comments, MP4 atoms, RIFF INFO,
// AIFF chunks), so an upload is listed under its real name rather than its file name.

export interface FileTags {
  title?: string
  artist?: string
}

/** Reading tags never holds up an upload for long. */
export const TAGS_TIMEOUT_MS = 5_000

const clean = (value: unknown): string | undefined => {
  if (typeof value !== 'string') return undefined
  const text = value.replace(/\s+/g, ' ').trim()
  return text && text.length <= 200 ? text : undefined
}

/** What the tags say; nothing when the file has none or they cannot be read. */
export async function readFileTags(file: Blob, timeoutMs = TAGS_TIMEOUT_MS): Promise<FileTags> {
  let timer: ReturnType<typeof setTimeout> | undefined
  try {
    const read = (async () => {
      const { parseBlob } = await import('music-metadata')
      const { common } = await parseBlob(file, { duration: false, skipCovers: true, skipPostHeaders: true })
      const tags: FileTags = {}
      const title = clean(common.title)
      const artist = clean(common.artist) ?? clean(common.artists?.[0]) ?? clean(common.albumartist)
      if (title) tags.title = title
      if (artist) tags.artist = artist
      return tags
    })()
    const late = new Promise<FileTags>((resolve) => {
      timer = setTimeout(() => resolve({}), timeoutMs)
    })
    return await Promise.race([read, late])
  } catch {
    return {}
  } finally {
    clearTimeout(timer)
  }
}

const read = new WeakMap<Blob, Promise<FileTags>>()

/** `readFileTags`, once per file: the duplicate check and the upload share one reading. */
export function tagsOf(file: Blob): Promise<FileTags> {
  let tags = read.get(file)
  if (!tags) {
    tags = readFileTags(file)
    read.set(file, tags)
  }
  return tags
}

/** The fields to change on a new track so it carries the file's tags; null when nothing differs. */
export function tagPatch(track: { title: string; artistName: string }, tags: FileTags): { title?: string; artistName?: string } | null {
  const patch: { title?: string; artistName?: string } = {}
  if (tags.title && tags.title !== track.title) patch.title = tags.title
  if (tags.artist && tags.artist !== track.artistName) patch.artistName = tags.artist
  return Object.keys(patch).length ? patch : null
}
