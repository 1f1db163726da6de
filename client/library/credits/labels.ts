// How statuses and clearance read on screen.

export const CLEARANCE_LABELS: Record<string, string> = {
  unset: 'Not set',
  'one-stop': 'One-stop',
  cleared: 'Cleared',
  pending: 'Pending',
  restricted: 'Restricted',
}

/** The filter panel's clearance chips, in this order. */
export const CLEARANCE_CHOICES = ['one-stop', 'cleared', 'pending', 'restricted', 'unset'] as const

export const TAG_CATEGORIES: readonly [string, string][] = [
  ['genre', 'Genre'],
  ['mood', 'Mood'],
  ['instrument', 'Instrument'],
  ['vocal', 'Vocal'],
  ['use-case', 'Use-case'],
  ['custom', 'Custom'],
]
