// The credit sheet the asset download saves. A plain RTF of the title, artist and credits;
// every character above ASCII is written as an RTF Unicode escape so any reader shows it.

import type { Track } from '../../service/records'

function rtfText(text: string): string {
  let out = ''
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i)
    const ch = text[i]
    if (ch === '\\' || ch === '{' || ch === '}') out += `\\${ch}`
    else if (ch === '\n') out += '\\line '
    else if (unit > 0x7f) out += `\\u${unit >= 0x8000 ? unit - 0x10000 : unit}?`
    else out += ch
  }
  return out
}

export function creditsSheet(track: Pick<Track, 'title' | 'artistName' | 'credits'>): string {
  const lines = [
    `{\\b ${rtfText(track.title || 'Untitled')}}\\par`,
    `${rtfText(track.artistName || '')}\\par`,
    '\\par',
    ...(track.credits ?? []).map((c) => `${rtfText(c.role)}: ${rtfText(c.name)}\\par`),
  ]
  return `{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs24\n${lines.join('\n')}\n}`
}
