// The announcement's confetti: 90 pieces, each with its own random fall.

export const CONFETTI_COLOURS = ['#6366f1', '#22c55e', '#f59e0b', '#f43f5e', '#06b6d4', '#a855f7'] as const
export const CONFETTI_COUNT = 90

export interface ConfettiPiece {
  colour: string
  /** Horizontal start, a fraction of the window's width. */
  x: number
  delayMs: number
  durationMs: number
  driftPx: number
  turnDeg: number
  width: number
  height: number
}

const between = (random: () => number, low: number, high: number) => low + random() * (high - low)

export function confettiPieces(random: () => number = Math.random): ConfettiPiece[] {
  return Array.from({ length: CONFETTI_COUNT }, (_, i) => ({
    colour: CONFETTI_COLOURS[i % CONFETTI_COLOURS.length],
    x: random(),
    delayMs: between(random, 0, 500),
    durationMs: between(random, 2400, 4200),
    driftPx: between(random, -70, 70),
    turnDeg: between(random, -360, 360),
    width: between(random, 6, 12),
    height: between(random, 9, 18),
  }))
}

/** Whether motion should be cut: the member's setting or the system's wish. */
export function motionReduced(memberSetting: unknown): boolean {
  if (memberSetting === true) return true
  try {
    return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches
  } catch {
    return false
  }
}
