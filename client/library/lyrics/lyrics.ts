// The lyrics editor's rules: lines and their timings, the reformatting rule, and the text
// and LRC files in and out. Pure; the panel holds the state.

import type { LyricLine, Lyrics } from '../../service/records'

export const untimed = (text: string): LyricLine => ({ start: null, end: null, text })

const timeOf = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null)

/** A line as the service may send it, with every field in its place. */
export function cleanLine(line: Partial<LyricLine> | null | undefined): LyricLine {
  return { start: timeOf(line?.start), end: timeOf(line?.end), text: typeof line?.text === 'string' ? line.text : '' }
}

/**
 * The stored lines: the segments, or, for lyrics kept as plain text only, the text's lines
 * untimed. Instrumental or missing lyrics have none.
 */
export function storedLines(lyrics: Lyrics | null | undefined): LyricLine[] {
  if (!lyrics) return []
  const segments = Array.isArray(lyrics.segments) ? lyrics.segments : []
  if (segments.length) return segments.map(cleanLine)
  return lyrics.content ? lyrics.content.split('\n').map(untimed) : []
}

export const linesText = (lines: readonly LyricLine[]) => lines.map((l) => l.text).join('\n')

/** Lines of new text, each keeping the timing of the old line at its position. */
export function retext(old: readonly LyricLine[], text: string): LyricLine[] {
  return text.split('\n').map((t, i) => (i < old.length ? { start: old[i].start, end: old[i].end, text: t } : untimed(t)))
}

/** Pasted text as new untimed lines: trimmed, empty ones dropped. */
export function pastedLines(text: string): LyricLine[] {
  return text
    .split('\n')
    .map((l) => l.trim())
    .filter(Boolean)
    .map(untimed)
}

const serialise = (lines: readonly LyricLine[]) => JSON.stringify(lines.map(cleanLine))

/** Whether the working lines hold something the service does not. */
export function isUnsaved(local: readonly LyricLine[], stored: Lyrics | null | undefined, adding: boolean): boolean {
  const saved = storedLines(stored)
  if (adding && saved.length === 0) return local.some((l) => l.text.trim() !== '')
  return serialise(local) !== serialise(saved)
}

/** The last line in list order whose start is set and not later than the position; -1 if none. */
export function activeLineIndex(lines: readonly LyricLine[], position: number): number {
  let found = -1
  for (let i = 0; i < lines.length; i++) {
    const s = lines[i].start
    if (s !== null && s <= position) found = i
  }
  return found
}

/** The line the T key stamps: the first without a start; -1 when all are timed. */
export function nextUntimedIndex(lines: readonly LyricLine[]): number {
  return lines.findIndex((l) => l.start === null)
}

export function stampLine(lines: readonly LyricLine[], index: number, seconds: number): LyricLine[] {
  const at = Math.max(0, Number.isFinite(seconds) ? Math.round(seconds * 100) / 100 : 0)
  return lines.map((l, i) => (i === index ? { ...l, start: at } : l))
}

// ---------------------------------------------------------------- reformatting

function reformatLine(line: string): string {
  let s = line.replace(/\s+/g, ' ').trim()
  s = s.replace(/[.,;:]+$/, '').trimEnd()
  s = s.replace(/[a-zA-Z]/, (c) => c.toUpperCase())
  return s.replace(/\(\s*([a-z])/g, (_, c: string) => `(${c.toUpperCase()}`)
}

/**
 * One line at a time: whitespace runs to one blank and trimmed, trailing ".,;:" dropped,
 * the first ASCII letter upper-cased, and a lower-case letter after "(" raised, the
 * whitespace between them dropped. The line count never changes.
 */
export function reformatLyrics(text: string): string {
  return text.split('\n').map(reformatLine).join('\n')
}

// ---------------------------------------------------------------- files

/**
 * "[mm:ss.xx]": rounded to hundredths first, so 59.996 s is "[01:00.00]", never "[00:60.00]";
 * minutes take more digits from 100 up. Negative times are taken as 0.
 */
export function lrcTag(seconds: number): string {
  const hundredths = Math.max(0, Math.round((Number.isFinite(seconds) ? seconds : 0) * 100))
  const minutes = Math.floor(hundredths / 6000)
  const rest = hundredths - minutes * 6000
  const ss = `${String(Math.floor(rest / 100)).padStart(2, '0')}.${String(rest % 100).padStart(2, '0')}`
  return `[${String(minutes).padStart(2, '0')}:${ss}]`
}

export function lyricsLrc(lines: readonly LyricLine[]): string {
  return lines.map((l) => (l.start === null ? l.text : `${lrcTag(l.start)}${l.text}`)).join('\n')
}

export const lyricsTxt = linesText

const TIME_TAG = /^\[(\d+):(\d{1,2})(?:[.:](\d{1,3}))?\]/
const META_TAG = /^\[([a-zA-Z#]+):([^\]]*)\]\s*$/

function tagSeconds(m: RegExpExecArray): number {
  const frac = m[3] ? Number(m[3]) / 10 ** m[3].length : 0
  return Number(m[1]) * 60 + Number(m[2]) + frac
}

/**
 * An .lrc file as lines: one line per time tag ("[00:12.00][00:48.00]Chorus" is two), in
 * time order, the "[offset:±ms]" header applied, word-timing marks ("<00:12.50>") removed.
 * Text without a tag is kept as an untimed line after the timed line before it. Other
 * header tags ([ti:…], [ar:…]) are not lyrics and are left out.
 */
export function parseLrc(source: string): LyricLine[] {
  let offset = 0
  const entries: { start: number | null; text: string; key: number; order: number }[] = []
  let lastKey = -1
  const raw = source.replace(/^\uFEFF/, '').split(/\r\n|\r|\n/)
  for (const rawLine of raw) {
    let line = rawLine.trim()
    const starts: number[] = []
    for (let m = TIME_TAG.exec(line); m; m = TIME_TAG.exec(line)) {
      starts.push(tagSeconds(m))
      line = line.slice(m[0].length)
    }
    if (!starts.length) {
      const meta = META_TAG.exec(line)
      if (meta) {
        if (meta[1].toLowerCase() === 'offset') {
          const ms = Number(meta[2].trim())
          if (Number.isFinite(ms)) offset = ms / 1000
        }
        continue
      }
    }
    const text = line.replace(/<\d+:\d{1,2}(?:[.:]\d{1,3})?>/g, '').replace(/\s+/g, ' ').trim()
    if (!starts.length) {
      if (text) entries.push({ start: null, text, key: lastKey, order: entries.length })
      continue
    }
    for (const s of starts) entries.push({ start: s, text, key: s, order: entries.length })
    lastKey = Math.min(...starts)
  }
  // A positive offset shows lyrics sooner.
  entries.sort((a, b) => a.key - b.key || a.order - b.order)
  return entries.map((e) => ({
    start: e.start === null ? null : Math.max(0, Math.round((e.start - offset) * 100) / 100),
    end: null,
    text: e.text,
  }))
}
