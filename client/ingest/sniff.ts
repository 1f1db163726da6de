// What counts as audio by its content, read from a file's first bytes. A file whose name
// says audio but whose bytes say otherwise (a renamed text file, a picture) is refused before
// anything is sent. The service's inbox page holds the same rule; the cases both keep are
// tests/vectors/audio-sniff.json.

export type AudioKind = 'wav' | 'aiff' | 'flac' | 'mp3' | 'm4a'

/** How many bytes of a file the rule reads. */
export const SNIFF_BYTES = 12

const at = (b: Uint8Array, offset: number, text: string) =>
  b.length >= offset + text.length && [...text].every((c, i) => b[offset + i] === c.charCodeAt(0))

function isId3(b: Uint8Array): boolean {
  return at(b, 0, 'ID3') && b.length >= 10 && b[3] >= 2 && b[3] <= 4 && [6, 7, 8, 9].every((i) => b[i] < 0x80)
}

function isMpegFrame(b: Uint8Array): boolean {
  if (b.length < 4 || b[0] !== 0xff || (b[1] & 0xe0) !== 0xe0) return false
  const version = (b[1] >> 3) & 0b11
  const layer = (b[1] >> 1) & 0b11
  const bitrate = b[2] >> 4
  const rate = (b[2] >> 2) & 0b11
  return version !== 0b01 && layer !== 0 && bitrate !== 0xf && rate !== 0b11
}

export function sniffAudio(bytes: Uint8Array): AudioKind | null {
  const b = bytes.subarray(0, SNIFF_BYTES)
  if ((at(b, 0, 'RIFF') || at(b, 0, 'RF64')) && at(b, 8, 'WAVE')) return 'wav'
  if (at(b, 0, 'FORM') && (at(b, 8, 'AIFF') || at(b, 8, 'AIFC'))) return 'aiff'
  if (at(b, 0, 'fLaC')) return 'flac'
  if (isId3(b) || isMpegFrame(b)) return 'mp3'
  if (at(b, 4, 'ftyp')) return 'm4a'
  return null
}

/** The rule applied to a file (or any blob). */
export async function sniffFile(file: Blob): Promise<AudioKind | null> {
  return sniffAudio(new Uint8Array(await file.slice(0, SNIFF_BYTES).arrayBuffer()))
}
