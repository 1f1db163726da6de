// Which files the program takes, told by the name's extension alone: browsers report
// no reliable type for AIFF or FLAC, and a dropped file from some file managers none at all.

export const AUDIO_CONTENT_TYPES: Readonly<Record<string, string>> = {
  wav: 'audio/wav',
  mp3: 'audio/mpeg',
  aiff: 'audio/aiff',
  aif: 'audio/aiff',
  flac: 'audio/flac',
  m4a: 'audio/mp4',
}

export const VIDEO_CONTENT_TYPES: Readonly<Record<string, string>> = {
  mp4: 'video/mp4',
  m4v: 'video/mp4',
  mov: 'video/quicktime',
  webm: 'video/webm',
}

export const IMAGE_CONTENT_TYPES: Readonly<Record<string, string>> = {
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  png: 'image/png',
  webp: 'image/webp',
  gif: 'image/gif',
}

export const AUDIO_EXTENSIONS: readonly string[] = Object.keys(AUDIO_CONTENT_TYPES)
export const VIDEO_EXTENSIONS: readonly string[] = Object.keys(VIDEO_CONTENT_TYPES)

/** The text after the last "." (the whole name when there is none), lower-cased. */
export function extensionOf(name: string): string {
  return name.slice(name.lastIndexOf('.') + 1).toLowerCase()
}

export function isAudioFile(file: { name: string }): boolean {
  return AUDIO_EXTENSIONS.includes(extensionOf(file.name))
}

export function isVideoFile(file: { name: string }): boolean {
  return VIDEO_EXTENSIONS.includes(extensionOf(file.name))
}

/** The content type a file is stored with; unknown extensions travel as plain bytes. */
export function contentTypeOf(name: string): string {
  const ext = extensionOf(name)
  for (const table of [AUDIO_CONTENT_TYPES, VIDEO_CONTENT_TYPES, IMAGE_CONTENT_TYPES]) {
    // Own rows only: a file named "x.constructor" must not find Object's members.
    if (Object.hasOwn(table, ext)) return table[ext]
  }
  return 'application/octet-stream'
}

/** What the file pickers offer for audio. */
export const AUDIO_PICKER_ACCEPT = '.wav,.mp3,.aiff,.aif,.flac,.m4a,audio/*'

/**
 * An object-storage name: the prefix, a random UUID and the file's extension, so two
 * uploads of the same file never overwrite each other.
 */
export function objectKey(prefix: string, fileName: string, uuid: () => string = () => crypto.randomUUID()): string {
  return `${prefix}/${uuid()}.${extensionOf(fileName)}`
}
