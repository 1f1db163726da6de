// Reads the frame count, rate and channels from the header of a PCM file (WAV or AIFF),
// so the decoded size of a file is known before anything is decoded.

export interface PcmHeader {
  frames: number
  sampleRate: number
  channels: number
}

const text = (v: DataView, at: number) =>
  String.fromCharCode(v.getUint8(at), v.getUint8(at + 1), v.getUint8(at + 2), v.getUint8(at + 3))

/** `bytes` is the start of the file; a header that does not fit in it answers null. */
export function readPcmHeader(bytes: ArrayBuffer): PcmHeader | null {
  if (bytes.byteLength < 12) return null
  const v = new DataView(bytes)
  const form = text(v, 0)
  if (form === 'RIFF' && text(v, 8) === 'WAVE') return readWav(v)
  if (form === 'FORM' && (text(v, 8) === 'AIFF' || text(v, 8) === 'AIFC')) return readAiff(v)
  return null
}

function readWav(v: DataView): PcmHeader | null {
  let channels = 0
  let sampleRate = 0
  let blockAlign = 0
  for (let at = 12; at + 8 <= v.byteLength; ) {
    const id = text(v, at)
    const size = v.getUint32(at + 4, true)
    if (id === 'fmt ' && size >= 16 && at + 24 <= v.byteLength) {
      channels = v.getUint16(at + 10, true)
      sampleRate = v.getUint32(at + 12, true)
      blockAlign = v.getUint16(at + 20, true)
    } else if (id === 'data') {
      // Writers that stream leave the size 0 or all ones until they finish, if ever.
      if (!channels || !sampleRate || !blockAlign || size === 0 || size === 0xffffffff) return null
      return { frames: Math.floor(size / blockAlign), sampleRate, channels }
    }
    at += 8 + size + (size & 1)
  }
  return null
}

/** The 80-bit IEEE extended float AIFF stores its rate in. */
export function extended(v: DataView, at: number): number {
  const exponent = v.getUint16(at) & 0x7fff
  const hi = v.getUint32(at + 2)
  const lo = v.getUint32(at + 6)
  if (exponent === 0 && hi === 0 && lo === 0) return 0
  return (hi * 2 ** 32 + lo) * 2 ** (exponent - 16383 - 63)
}

function readAiff(v: DataView): PcmHeader | null {
  for (let at = 12; at + 8 <= v.byteLength; ) {
    const id = text(v, at)
    const size = v.getUint32(at + 4)
    if (id === 'COMM') {
      if (at + 26 > v.byteLength) return null
      const channels = v.getUint16(at + 8)
      const frames = v.getUint32(at + 10)
      const sampleRate = Math.round(extended(v, at + 16))
      return channels && sampleRate ? { frames, sampleRate, channels } : null
    }
    at += 8 + size + (size & 1)
  }
  return null
}

/** Bytes of 32-bit float samples a decode to `rate` produces. */
export function decodedBytes(header: PcmHeader, rate: number): number {
  return Math.ceil(header.frames * (rate / header.sampleRate)) * header.channels * 4
}
