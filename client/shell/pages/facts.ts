import { formatDate } from '../../kit/format'

// A service record as a person reads it: names and texts, dates in short English, lists as
// counts, and nothing that is only for the machine (ids, flags, addresses, colours, settings).

export type Fact = [label: string, value: string]

/** Shown as the page's title, so not repeated among the facts. */
const TITLE_FIELDS = new Set(['name', 'title', 'displayName'])
const HIDDEN = new Set(['id', 'uid', 'settings', 'cover', 'artwork', 'peaks', 'password'])
const LABELS: Record<string, string> = { bio: 'Bio', url: 'Link', bpm: 'BPM' }

function words(key: string): string {
  const spaced = key.replace(/([a-z0-9])([A-Z])/g, '$1 $2').replace(/[_-]+/g, ' ').toLowerCase().trim()
  return spaced.charAt(0).toUpperCase() + spaced.slice(1)
}

const isMachineText = (v: string) => /^(https?:|\/api\/|data:|blob:)/i.test(v) || /^#[0-9a-f]{3,8}$/i.test(v)

export function readableFacts(record: Record<string, unknown>): Fact[] {
  const out: Fact[] = []
  for (const [key, value] of Object.entries(record)) {
    if (value === null || value === undefined || value === '' || typeof value === 'boolean') continue
    if (TITLE_FIELDS.has(key) || HIDDEN.has(key) || /(Id|Uid)$/.test(key) || /(Url|Color|Colour)$/.test(key)) continue
    if (key.endsWith('Ids')) {
      if (Array.isArray(value)) out.push([words(key.slice(0, -3)) + 's', value.length.toLocaleString('en-US')])
      continue
    }
    if (Array.isArray(value)) {
      out.push([LABELS[key] ?? words(key), value.length.toLocaleString('en-US')])
      continue
    }
    if (typeof value === 'number') {
      if (Number.isFinite(value)) out.push([LABELS[key] ?? words(key), value.toLocaleString('en-US')])
      continue
    }
    if (typeof value !== 'string') continue
    if (/At$/.test(key) || /(^d|D)ate$/.test(key)) {
      out.push([words(key.replace(/At$/, '')), formatDate(value)])
      continue
    }
    if (isMachineText(value)) continue
    out.push([LABELS[key] ?? words(key), key === 'username' ? `@${value}` : value])
  }
  return out
}
