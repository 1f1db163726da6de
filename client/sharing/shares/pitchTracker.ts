// The pitch tracker's figures and groups over the sent shares, and the status line of a
// sent row. No UI, no I/O.
import type { Share } from '../../service'
import { countOf } from '../../kit/format'

type Sent = Pick<Share, 'id' | 'sharedWithUsername' | 'opens' | 'plays'>

export interface PitchFigures {
  pitched: number
  opened: number
  awaiting: number
  plays: number
}

const wasOpened = (s: Pick<Share, 'opens'>) => (s.opens ?? 0) > 0
const playsOf = (s: Pick<Share, 'plays'>) => (Number.isFinite(s.plays) ? (s.plays as number) : 0)

/** Pitched: shares to a member; Opened: of those, the opened; Plays: over every share, links too. */
export function pitchFigures(shares: readonly Sent[]): PitchFigures {
  const toMembers = shares.filter((s) => s.sharedWithUsername)
  const opened = toMembers.filter(wasOpened).length
  const plays = shares.reduce((sum, s) => sum + playsOf(s), 0)
  return { pitched: toMembers.length, opened, awaiting: toMembers.length - opened, plays }
}

export interface PitchGroup<S> {
  /** The recipient's username, or null for the links. */
  recipient: string | null
  name: string
  shares: S[]
  /** "2 pitches · 1 opened". */
  line: string
}

/** The shares by recipient, groups in the order of their first share, shares in list order. */
export function pitchGroups<S extends Sent>(shares: readonly S[]): PitchGroup<S>[] {
  const groups = new Map<string | null, S[]>()
  for (const s of shares) {
    const key = s.sharedWithUsername || null
    const list = groups.get(key)
    if (list) list.push(s)
    else groups.set(key, [s])
  }
  return [...groups].map(([recipient, list]) => ({
    recipient,
    name: recipient === null ? 'Shared links' : `@${recipient}`,
    shares: list,
    line: `${countOf(list.length, 'pitch', 'pitches')} · ${list.filter(wasOpened).length} opened`,
  }))
}

/** A sent row's status: "Opened Mar 5 · 3 plays", "Opened", "Not opened". */
export function sentStatus(share: Pick<Share, 'opens' | 'plays' | 'lastViewedAt'>, formatDate: (iso: string) => string): string {
  if (!wasOpened(share)) return 'Not opened'
  let line = 'Opened'
  const when = share.lastViewedAt ? formatDate(share.lastViewedAt) : ''
  if (when) line += ` ${when}`
  const plays = playsOf(share)
  if (plays > 0) line += ` · ${countOf(plays, 'play')}`
  return line
}
