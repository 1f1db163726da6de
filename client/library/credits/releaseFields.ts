// The fourteen release fields of a track or a vaelo, in form order. The vaelo page's panel
// and the track page's release form both draw from this one table; the distributor sheet
// keeps its own columns, whose labels and order differ.

import type { ReleaseInfo } from '../../service/records'

export type ReleaseKey = keyof ReleaseInfo & string

export interface ReleaseField {
  key: ReleaseKey
  label: string
  placeholder: string
}

export const RELEASE_FIELDS: readonly ReleaseField[] = [
  { key: 'distributor', label: 'Distributor', placeholder: 'DistroKid, The Orchard, AWAL…' },
  { key: 'label', label: 'Label', placeholder: 'Add label' },
  { key: 'isrc', label: 'ISRC', placeholder: 'US-XXX-YY-NNNNN' },
  { key: 'iswc', label: 'ISWC', placeholder: 'T-XXX.XXX.XXX-C' },
  { key: 'upc', label: 'UPC', placeholder: '12-digit barcode' },
  { key: 'releaseDate', label: 'Release date', placeholder: 'YYYY-MM-DD' },
  { key: 'territory', label: 'Territory', placeholder: 'Worldwide' },
  { key: 'primaryGenre', label: 'Primary genre', placeholder: 'Add primary genre' },
  { key: 'secondaryGenre', label: 'Secondary genre', placeholder: 'Add secondary genre' },
  { key: 'language', label: 'Language', placeholder: 'Add language' },
  { key: 'version', label: 'Version', placeholder: 'Add version' },
  { key: 'publisher', label: 'Publisher', placeholder: 'Add publisher' },
  { key: 'copyright', label: '© Copyright', placeholder: 'Add © copyright' },
  { key: 'phonographic', label: '℗ Phonographic', placeholder: 'Add ℗ phonographic' },
]

/**
 * The vaelo panel's save of one field: the stored record with the key set to the trimmed
 * text, or removed when blank; null when the trimmed text equals what is stored.
 */
export function releaseInfoWith(stored: ReleaseInfo | null | undefined, key: ReleaseKey, typed: string): ReleaseInfo | null {
  const value = typed.trim()
  const before = stored?.[key] ?? ''
  if (value === before) return null
  const next: ReleaseInfo = { ...(stored ?? {}) }
  if (value) next[key] = value
  else delete next[key]
  return next
}
