// The rights and splits editor's records: what a clearance save carries and how the splits
// header reads.

import type { Clearance, ClearanceStatus, Split } from '../../service/records'
import { sideSum } from './readiness'

/** The status and both controls, trimmed; a blank control is left out. */
export function clearanceBody(status: ClearanceStatus, masterControl: string, pubControl: string): Clearance {
  const body: Clearance = { status }
  const master = masterControl.trim()
  const pub = pubControl.trim()
  if (master) body.masterControl = master
  if (pub) body.pubControl = pub
  return body
}

/** "master 60% · writer 100%". */
export function splitHeader(splits: readonly Pick<Split, 'side' | 'pct'>[]): string {
  return `master ${sideSum(splits, 'master')}% · writer ${sideSum(splits, 'writer')}%`
}

export const newSplit = (): Split => ({ name: '', pct: 0, side: 'master' })

/** A percentage as typed; anything that is not a number is 0, as the readiness check counts it. */
export function parsePct(text: string): number {
  const n = Number(text.trim().replace(',', '.'))
  return text.trim() !== '' && Number.isFinite(n) ? n : 0
}
