// The credit sheet that travels with a track's downloads: title, artist, analysis facts,
// release details and credits as an RTF document any word processor opens.

import type { Track } from '../../service/records'
import { RELEASE_FIELDS } from '../credits/releaseFields'

export type SheetTrack = Pick<Track, 'title' | 'artistName' | 'status' | 'fileFormat' | 'analysis' | 'releaseInfo' | 'credits'>

/**
 * A value as RTF text: "\", "{" and "}" escaped, and every UTF-16 unit above U+007F as
 * `\uN?` with N signed 16-bit (the header promises code page 1252, so raw UTF-8 bytes would
 * read as mojibake; "?" is the fallback a reader without Unicode shows). Characters beyond
 * the basic plane come out as their two surrogate escapes.
 */
export function rtfText(value: string): string {
  let out = ''
  for (let i = 0; i < value.length; i++) {
    const unit = value.charCodeAt(i)
    if (unit > 0x7f) out += `\\u${unit > 0x7fff ? unit - 0x10000 : unit}?`
    else if (unit === 0x5c || unit === 0x7b || unit === 0x7d) out += `\\${value[i]}`
    else out += value[i]
  }
  return out
}

export function creditsRtf(track: SheetTrack): string {
  const lines = ['{\\rtf1\\ansi\\ansicpg1252\\deff0']
  const bold = (label: string, value: string) => lines.push(`{\\b ${rtfText(label)}: }${rtfText(value)}\\par`)
  lines.push(`{\\b ${rtfText(track.title ?? '')}}\\par`)
  lines.push(`${rtfText(track.artistName ?? '')}\\par\\par`)

  const a = track.analysis
  const bpm = a?.bpm
  const facts: [string, string | null | undefined][] = [
    ['Status', track.status],
    ['BPM', typeof bpm === 'number' && Number.isFinite(bpm) && bpm > 0 ? String(Math.round(bpm)) : null],
    ['Key', a?.key],
    ['Camelot', a?.camelot],
    ['Format', track.fileFormat],
  ]
  for (const [name, value] of facts) if (value) bold(name, value)

  const info = track.releaseInfo ?? {}
  const release = RELEASE_FIELDS.filter((f) => typeof info[f.key] === 'string' && info[f.key] !== '')
  if (release.length) {
    lines.push('\\par{\\b RELEASE}\\par')
    for (const f of release) bold(f.label, info[f.key]!)
  }

  const credits = track.credits ?? []
  if (credits.length) {
    lines.push('\\par{\\b CREDITS}\\par')
    for (const c of credits) lines.push(`${rtfText(c.name ?? '')} - ${rtfText(c.role ?? '')}\\par`)
  }
  lines.push('}')
  return lines.join('\n')
}
