import { afterAll, describe, expect, it, vi } from 'vitest'
import { countOf, formatDate, formatDuration, formatSize } from './format'

describe('formatDuration', () => {
  it.each([
    [59.9, '0:59'],
    [3725, '1:02:05'],
    [-1, '0:00'],
    [Number.NaN, '0:00'],
    [Number.POSITIVE_INFINITY, '0:00'],
    [0, '0:00'],
    [600, '10:00'],
    [3600, '1:00:00'],
    [36000 + 61, '10:01:01'],
  ])('%s s → %s', (input, expected) => {
    expect(formatDuration(input)).toBe(expected)
  })
})

describe('formatSize', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [10 * 1024 - 1, '10.0 KB'],
    [10485760, '10 MB'],
    [2 ** 40, '1.0 TB'],
    [2 ** 50, '1024 TB'],
    [Number.NaN, '0 B'],
    [-5, '0 B'],
  ])('%s bytes → %s', (input, expected) => {
    expect(formatSize(input)).toBe(expected)
  })
})

describe('formatDate', () => {
  const now = new Date(2025, 5, 10)
  it.each([
    ['2025-03-05T12:00:00', 'Mar 5'],
    ['2024-03-05T12:00:00', 'Mar 5, 2024'],
    ['2026-12-31T12:00:00', 'Dec 31, 2026'],
    ['not a date', 'not a date'],
    ['Q3 2025', 'Q3 2025'],
    ['2025-03-05', 'Mar 5'],
    ['2024-12-31', 'Dec 31, 2024'],
    ['', ''],
  ])('%s → %s', (input, expected) => {
    expect(formatDate(input, now)).toBe(expected)
  })
})

describe('formatDate west of Greenwich', () => {
  const zone = process.env.TZ
  afterAll(() => {
    if (zone === undefined) delete process.env.TZ
    else process.env.TZ = zone
  })

  it('keeps a bare day on its calendar day', async () => {
    process.env.TZ = 'America/Los_Angeles'
    vi.resetModules()
    const { formatDate: inLosAngeles } = await import('./format')
    expect(inLosAngeles('2025-03-05', new Date(2025, 5, 10))).toBe('Mar 5')
    expect(inLosAngeles('2025-01-01', new Date(2025, 5, 10))).toBe('Jan 1')
  })
})

describe('countOf', () => {
  it.each([
    [0, 'track', undefined, '0 tracks'],
    [1, 'track', undefined, '1 track'],
    [2, 'member', undefined, '2 members'],
    [1, 'thing', 'things', '1 thing'],
    [50000, 'track', undefined, '50,000 tracks'],
  ])('%i %s', (n, one, many, text) => {
    expect(countOf(n, one, many)).toBe(text)
  })
})
