// The musical-key vocabulary of every track list: Camelot codes, how a key and a scale
// map onto them, their neighbours on the wheel and how a key reads to the member.

import type { KeyNotation, TrackAnalysis } from '../../service/records'

/** "1A" … "12A" (minor), then "1B" … "12B" (major). */
export const CAMELOT_CODES: readonly string[] = [
  ...Array.from({ length: 12 }, (_, i) => `${i + 1}A`),
  ...Array.from({ length: 12 }, (_, i) => `${i + 1}B`),
]

const MAJOR: Record<string, string> = {
  B: '1B', 'F#': '2B', Gb: '2B', 'C#': '3B', Db: '3B', 'G#': '4B', Ab: '4B', 'D#': '5B', Eb: '5B',
  'A#': '6B', Bb: '6B', F: '7B', C: '8B', G: '9B', D: '10B', A: '11B', E: '12B',
}

const MINOR: Record<string, string> = {
  'G#': '1A', Ab: '1A', 'D#': '2A', Eb: '2A', 'A#': '3A', Bb: '3A', F: '4A', C: '5A', G: '6A',
  D: '7A', A: '8A', E: '9A', B: '10A', 'F#': '11A', Gb: '11A', 'C#': '12A', Db: '12A',
}

const MUSICAL_NAMES: Record<string, string> = {
  '1A': 'Ab min', '2A': 'Eb min', '3A': 'Bb min', '4A': 'F min', '5A': 'C min', '6A': 'G min',
  '7A': 'D min', '8A': 'A min', '9A': 'E min', '10A': 'B min', '11A': 'F# min', '12A': 'Db min',
  '1B': 'B maj', '2B': 'F# maj', '3B': 'Db maj', '4B': 'Ab maj', '5B': 'Eb maj', '6B': 'Bb maj',
  '7B': 'F maj', '8B': 'C maj', '9B': 'G maj', '10B': 'D maj', '11B': 'A maj', '12B': 'E maj',
}

/** Only "major" reads the major table; every other scale, none included, the minor one. */
export function camelotFor(key: string | null | undefined, scale: string | null | undefined): string | null {
  if (!key) return null
  const table = scale === 'major' ? MAJOR : MINOR
  return Object.hasOwn(table, key) ? table[key] : null
}

const CODE = /^(\d{1,2})([AB])$/

function parseCode(code: string | null | undefined): { n: number; letter: 'A' | 'B' } | null {
  const m = typeof code === 'string' ? CODE.exec(code) : null
  if (!m) return null
  const n = Number(m[1])
  return n >= 1 && n <= 12 ? { n, letter: m[2] as 'A' | 'B' } : null
}

/** "8A" → "08A", so codes order by number; anything else "zz", after every code. */
export function camelotSortKey(code: string | null | undefined): string {
  const m = typeof code === 'string' ? CODE.exec(code) : null
  return m ? `${m[1].padStart(2, '0')}${m[2]}` : 'zz'
}

/** The code, one step up and one down the wheel with its letter, and its relative key. */
export function harmonicNeighbours(code: string): string[] {
  const c = parseCode(code)
  if (!c) return [code]
  const other = c.letter === 'A' ? 'B' : 'A'
  return [code, `${(c.n % 12) + 1}${c.letter}`, `${((c.n + 10) % 12) + 1}${c.letter}`, `${c.n}${other}`]
}

/** "8A" → "A min"; a text that is not a code reads unchanged. */
export function musicalName(code: string): string {
  return Object.hasOwn(MUSICAL_NAMES, code) ? MUSICAL_NAMES[code] : code
}

/**
 * The key of a track row. A key without a scale reads as the key alone (never "A null"),
 * and a code without any key reads as the code in every notation.
 */
export function keyLabel(
  analysis: Pick<TrackAnalysis, 'key' | 'scale' | 'camelot'> | null | undefined,
  notation: KeyNotation | null | undefined = 'both',
): string {
  const code = analysis?.camelot
  if (!code) return '-'
  const musical = [analysis.key, analysis.scale].filter((part) => typeof part === 'string' && part !== '').join(' ')
  if (!musical || notation === 'camelot') return code
  if (notation === 'musical') return musical
  return `${musical} · ${code}`
}

/**
 * The key picker's choice: with "harmonic" on, the code and its neighbours; off, the code
 * alone, or no key at all when exactly that code was the selection.
 */
export function chooseKey(selection: readonly string[] | undefined, code: string, harmonic: boolean): string[] {
  if (harmonic) return harmonicNeighbours(code)
  return selection?.length === 1 && selection[0] === code ? [] : [code]
}
