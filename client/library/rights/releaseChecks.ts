// Release codes and dates checked as their standards define them. Values are still saved as
// typed; these only say, beside a field and before an export, what a distributor would refuse.
// The cases live in tests/vectors/release-codes.json.

import type { ReleaseInfo, Split, Track } from '../../service/records'
import { splitConflicts } from './readiness'

export type CheckedKey = 'isrc' | 'iswc' | 'upc' | 'releaseDate'

const ISRC_PARTS = /^([A-Za-z]{2})([A-Za-z0-9]{3})([0-9]{2})([0-9]{5})$/
const ISRC_HYPHENATED = /^[A-Za-z0-9]{2}-[A-Za-z0-9]{3}-[A-Za-z0-9]{2}-[A-Za-z0-9]{5}$/

/** ISRC (ISO 3901): country (2 letters), registrant (3 letters or digits), year (2 digits), designation (5 digits). */
export function isrcProblem(value: string): string | null {
  if (value.includes('-') && !ISRC_HYPHENATED.test(value)) return 'Write an ISRC as CC-XXX-YY-NNNNN or without hyphens.'
  const bare = value.replace(/-/g, '')
  if (!/^[A-Za-z0-9]*$/.test(bare)) return 'An ISRC holds only letters and digits.'
  if (bare.length !== 12) return `An ISRC has 12 characters; this has ${bare.length}.`
  const parts = ISRC_PARTS.exec(bare)
  if (parts) return null
  if (!/^[A-Za-z]{2}$/.test(bare.slice(0, 2))) return 'An ISRC begins with a two-letter country code.'
  if (!/^[0-9]{2}$/.test(bare.slice(5, 7))) return 'Characters 6–7 of an ISRC are the year’s last two digits.'
  return 'The last five characters of an ISRC are digits.'
}

/** The GS1 check digit of the digits before it: weights 3 and 1 from the right. */
function gs1CheckDigit(body: string): number {
  let sum = 0
  for (let i = 0; i < body.length; i++) {
    const fromRight = body.length - i
    sum += Number(body[i]) * (fromRight % 2 === 1 ? 3 : 1)
  }
  return (10 - (sum % 10)) % 10
}

/** UPC-A (12 digits) or EAN-13 (13 digits), the last digit checking the others. */
export function upcProblem(value: string): string | null {
  if (!/^[0-9]+$/.test(value)) return 'A UPC holds only digits.'
  if (value.length !== 12 && value.length !== 13) return `A UPC has 12 digits (an EAN 13); this has ${value.length}.`
  const check = gs1CheckDigit(value.slice(0, -1))
  if (Number(value[value.length - 1]) !== check) return `The check digit doesn’t match: the last digit should be ${check}.`
  return null
}

const ISWC_COMPACT = /^T([0-9]{9})([0-9])$/
const ISWC_DOTTED = /^T-([0-9]{3})\.([0-9]{3})\.([0-9]{3})-([0-9])$/

/** ISWC (ISO 15707): "T", nine digits and a check digit; compact or as T-XXX.XXX.XXX-C. */
export function iswcProblem(value: string): string | null {
  const compact = ISWC_COMPACT.exec(value)
  const dotted = ISWC_DOTTED.exec(value)
  const digits = compact ? compact[1] : dotted ? dotted[1] + dotted[2] + dotted[3] : null
  const given = compact ? compact[2] : dotted ? dotted[4] : null
  if (digits === null || given === null) return 'Write an ISWC as T-XXX.XXX.XXX-C: a T, nine digits and a check digit.'
  let sum = 1
  for (let i = 0; i < 9; i++) sum += (i + 1) * Number(digits[i])
  const check = (10 - (sum % 10)) % 10
  if (Number(given) !== check) return `The check digit doesn’t match: it should be ${check}.`
  return null
}

/** A day that exists on the calendar, written YYYY-MM-DD. */
export function dateProblem(value: string): string | null {
  const m = /^([0-9]{4})-([0-9]{2})-([0-9]{2})$/.exec(value)
  if (!m) return 'Write the date as YYYY-MM-DD.'
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])]
  const date = new Date(Date.UTC(year, month - 1, day))
  // Date.UTC maps years 0–99 onto 1900–1999; set the year itself so 0024-02-29 is judged as 24.
  date.setUTCFullYear(year, month - 1, day)
  if (month < 1 || month > 12 || date.getUTCMonth() !== month - 1 || date.getUTCDate() !== day) {
    return `${value} isn’t a day on the calendar.`
  }
  return null
}

const CHECKS: Record<CheckedKey, (value: string) => string | null> = {
  isrc: isrcProblem,
  iswc: iswcProblem,
  upc: upcProblem,
  releaseDate: dateProblem,
}

/** What is wrong with one release field as typed; null when it is fine, empty or unchecked. */
export function releaseFieldProblem(key: string, typed: string | null | undefined): string | null {
  const value = (typed ?? '').trim()
  if (!value || !Object.hasOwn(CHECKS, key)) return null
  return CHECKS[key as CheckedKey](value)
}

const FIELD_NAMES: Record<CheckedKey, string> = { isrc: 'ISRC', iswc: 'ISWC', upc: 'UPC', releaseDate: 'Release date' }

/** Every problem of one track's release data and splits, each a line naming its field. */
export function trackReleaseProblems(track: { releaseInfo?: ReleaseInfo | null; splits?: Split[] | null }): string[] {
  const out: string[] = []
  const info = track.releaseInfo ?? {}
  for (const key of Object.keys(CHECKS) as CheckedKey[]) {
    const value = info[key]
    const problem = releaseFieldProblem(key, value)
    if (problem) out.push(`${FIELD_NAMES[key]} “${(value ?? '').trim()}”: ${problem}`)
  }
  return [...out, ...splitConflicts(track.splits ?? [])]
}

export interface TrackProblems {
  title: string
  problems: string[]
}

/** The tracks of an export that carry problems, in export order. */
export function exportProblems(tracks: readonly Pick<Track, 'title' | 'releaseInfo' | 'splits'>[]): TrackProblems[] {
  return tracks
    .map((t) => ({ title: t.title || 'Untitled', problems: trackReleaseProblems(t) }))
    .filter((t) => t.problems.length > 0)
}
