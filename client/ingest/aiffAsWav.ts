import { extended } from './audioHeader'

// WebKitGTK decodes AIFF through GStreamer's AIFF parser, which now and then stops with a
// "not-linked" stream error inside the web view's decode pipeline; the web view then never
// answers `decodeAudioData`, and the file gets no waveform or a failed scan. AIFF holds plain
// PCM, so its samples are handed to the decoder as a WAV instead, which decodes every time.

const text = (v: DataView, at: number) =>
  String.fromCharCode(v.getUint8(at), v.getUint8(at + 1), v.getUint8(at + 2), v.getUint8(at + 3))

/**
 * The same samples as a WAV file, or null when `bytes` is not an AIFF (or AIFF-C) of integer
 * PCM this can read; the decoder is then left to make what it can of the file as it is.
 */
export function aiffAsWav(bytes: ArrayBuffer): ArrayBuffer | null {
  if (bytes.byteLength < 12) return null
  const v = new DataView(bytes)
  const kind = text(v, 8)
  if (text(v, 0) !== 'FORM' || (kind !== 'AIFF' && kind !== 'AIFC')) return null
  let comm: { channels: number; frames: number; bits: number; rate: number; littleEndian: boolean } | null = null
  let data: { start: number; end: number } | null = null
  for (let at = 12; at + 8 <= v.byteLength; ) {
    const id = text(v, at)
    const size = v.getUint32(at + 4)
    const body = at + 8
    if (id === 'COMM' && size >= 18 && body + 18 <= v.byteLength) {
      let littleEndian = false
      if (kind === 'AIFC') {
        if (size < 22 || body + 22 > v.byteLength) return null
        const compression = text(v, body + 18)
        if (compression === 'sowt') littleEndian = true
        else if (compression !== 'NONE') return null
      }
      comm = { channels: v.getUint16(body), frames: v.getUint32(body + 2), bits: v.getUint16(body + 6), rate: Math.round(extended(v, body + 8)), littleEndian }
    } else if (id === 'SSND' && size >= 8 && body + 8 <= v.byteLength) {
      const start = body + 8 + v.getUint32(body)
      data = { start, end: Math.min(body + size, v.byteLength) }
    }
    at = body + size + (size & 1)
  }
  if (!comm || !data || !comm.channels || !comm.rate || comm.bits < 1 || comm.bits > 32) return null
  const width = Math.ceil(comm.bits / 8)
  const block = width * comm.channels
  const frames = Math.min(comm.frames, Math.max(0, Math.floor((data.end - data.start) / block)))
  const size = frames * block
  const out = new ArrayBuffer(44 + size)
  const w = new DataView(out)
  const put = (at: number, s: string) => [...s].forEach((c, i) => w.setUint8(at + i, c.charCodeAt(0)))
  put(0, 'RIFF')
  w.setUint32(4, 36 + size, true)
  put(8, 'WAVE')
  put(12, 'fmt ')
  w.setUint32(16, 16, true)
  w.setUint16(20, 1, true)
  w.setUint16(22, comm.channels, true)
  w.setUint32(24, comm.rate, true)
  w.setUint32(28, comm.rate * block, true)
  w.setUint16(32, block, true)
  w.setUint16(34, width * 8, true)
  put(36, 'data')
  w.setUint32(40, size, true)
  const from = new Uint8Array(bytes, data.start, size)
  const to = new Uint8Array(out, 44, size)
  if (width === 1) {
    // AIFF's 8-bit samples are signed, WAV's unsigned.
    for (let i = 0; i < size; i++) to[i] = (from[i] + 128) & 0xff
  } else if (comm.littleEndian) {
    to.set(from)
  } else {
    for (let i = 0; i < size; i += width) for (let b = 0; b < width; b++) to[i + b] = from[i + width - 1 - b]
  }
  return out
}
