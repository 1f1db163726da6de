// The credit sheet the asset download saves: title, artist, the track's facts, its release
// fields and its credits. The sheet declares code page 1252, so every character beyond ASCII
// is written as an RTF Unicode escape (UTF-16 units as signed 16-bit numbers) that every
// reader shows as written.

import type { Track } from '../../service/records'
import { RELEASE_FIELDS } from '../credits/releaseFields'

export function rtfText(text: string): string {
  let out = ''
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i)
    const ch = text[i]
    if (ch === '\\' || ch === '{' || ch === '}') out += `\\${ch}`
    else if (unit > 0x7f) out += `\\u${unit >= 0x8000 ? unit - 0x10000 : unit}?`
    else out += ch
  }
  return out
}

type SheetTrack = Pick<Track, 'title' | 'artistName' | 'status' | 'analysis' | 'fileFormat' | 'releaseInfo' | 'credits'>

export function creditsSheet(track: SheetTrack): string {
  const lines = ['{\\rtf1\\ansi\\ansicpg1252\\deff0', `{\\b ${rtfText(track.title)}}\\par`, `${rtfText(track.artistName)}\\par\\par`]
  const a = track.analysis
  const facts: [string, string | null | undefined][] = [
    ['Status', track.status],
    ['BPM', typeof a?.bpm === 'number' && Number.isFinite(a.bpm) ? String(Math.round(a.bpm)) : null],
    ['Key', a?.key],
    ['Camelot', a?.camelot],
    ['Format', track.fileFormat],
  ]
  for (const [name, value] of facts) if (value) lines.push(`{\\b ${name}: }${rtfText(value)}\\par`)
  const info = track.releaseInfo ?? {}
  const release = RELEASE_FIELDS.filter((f) => typeof info[f.key] === 'string' && info[f.key])
  if (release.length > 0) {
    lines.push('\\par{\\b RELEASE}\\par')
    for (const f of release) lines.push(`{\\b ${rtfText(f.label)}: }${rtfText(info[f.key] as string)}\\par`)
  }
  const credits = track.credits ?? []
  if (credits.length > 0) {
    lines.push('\\par{\\b CREDITS}\\par')
    for (const c of credits) lines.push(`${rtfText(c.name)} - ${rtfText(c.role)}\\par`)
  }
  lines.push('}')
  return lines.join('\n')
}
