// Formatters every screen uses for durations, byte sizes and dates.

/** "m:ss" below an hour, "h:mm:ss" from there; anything unusable reads "0:00". */
export function formatDuration(seconds: number): string {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds) || seconds < 0) return '0:00'
  const whole = Math.trunc(seconds)
  const h = Math.trunc(whole / 3600)
  const m = Math.trunc((whole % 3600) / 60)
  const s = whole % 60
  const ss = String(s).padStart(2, '0')
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${ss}` : `${m}:${ss}`
}

const UNITS = ['KB', 'MB', 'GB', 'TB']

/** "1023 B", "1.5 KB", "10 MB"; the largest unit is TB, so a petabyte reads "1024 TB". */
export function formatSize(bytes: number): string {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes < 0) return '0 B'
  if (bytes < 1024) return `${Math.trunc(bytes)} B`
  let value = bytes / 1024
  let unit = 0
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024
    unit++
  }
  return `${value < 10 ? value.toFixed(1) : value.toFixed(0)} ${UNITS[unit]}`
}

const shortDate = new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric' })
const shortDateWithYear = new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', year: 'numeric' })

const DAY_ONLY = /^(\d{4})-(\d{2})-(\d{2})$/

/**
 * "Mar 5" this year, "Mar 5, 2024" otherwise. A bare day ("2025-03-05", as release dates are
 * typed) is that calendar day wherever the member lives, not midnight UTC, which reads a day
 * early west of Greenwich. Text that is no date at all reads as typed.
 */
export function formatDate(value: string | null | undefined, now: Date = new Date()): string {
  if (!value) return ''
  const day = DAY_ONLY.exec(value.trim())
  const date = day ? new Date(Number(day[1]), Number(day[2]) - 1, Number(day[3])) : new Date(value)
  if (Number.isNaN(date.getTime())) return value
  return date.getFullYear() === now.getFullYear() ? shortDate.format(date) : shortDateWithYear.format(date)
}

/** "1 track", "0 tracks", "2 tracks": a count with its noun, singular at one. */
// Grouped as the rest of the interface writes numbers: "50,000 tracks", not "50000 tracks".
const COUNT = new Intl.NumberFormat('en-US')

export function countOf(n: number, one: string, many = `${one}s`): string {
  return `${COUNT.format(n)} ${n === 1 ? one : many}`
}
