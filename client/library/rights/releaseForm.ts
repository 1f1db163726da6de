// The release form's working copy and when the service's copy may replace it. The form sends
// the whole object on every blur, and the answer to one field's save (or any reload) arrives
// while the member types in another; so a field is taken from the service only when the
// service holds something other than what this form last knew it to hold, and never while
// the field has focus or carries text not yet stored.

import type { ReleaseInfo } from '../../service/records'

export type ReleaseValues = Record<string, string>

export interface ReleaseFormState {
  /** What the fields show. */
  local: ReleaseValues
  /** Per field, what the service held when last seeded or last saved by this form. */
  known: ReleaseValues
}

/** The text fields of a stored record; anything that is not text is left out. */
export function releaseValues(info: ReleaseInfo | null | undefined): ReleaseValues {
  const out: ReleaseValues = {}
  for (const [k, v] of Object.entries(info ?? {})) if (typeof v === 'string') out[k] = v
  return out
}

export function seedReleaseForm(info: ReleaseInfo | null | undefined): ReleaseFormState {
  const values = releaseValues(info)
  return { local: { ...values }, known: values }
}

/** Empty texts count as missing, and key order does not matter. */
export function sameRelease(a: ReleaseValues | ReleaseInfo | null | undefined, b: ReleaseValues | ReleaseInfo | null | undefined): boolean {
  const x = releaseValues(a)
  const y = releaseValues(b)
  const keys = new Set([...Object.keys(x), ...Object.keys(y)])
  for (const k of keys) if ((x[k] ?? '') !== (y[k] ?? '')) return false
  return true
}

/**
 * The form after the service's copy changed. Fields the service changed behind the form's
 * back take the new value unless focused or edited since; nothing else moves. Call it only
 * while no save of this form is in flight or waiting: its own answers are not news.
 */
export function reconcileRelease(state: ReleaseFormState, stored: ReleaseInfo | null | undefined, focused: string | null): ReleaseFormState {
  const service = releaseValues(stored)
  const keys = new Set([...Object.keys(service), ...Object.keys(state.known)])
  let local = state.local
  let known = state.known
  for (const k of keys) {
    const now = service[k] ?? ''
    const before = state.known[k] ?? ''
    if (now === before) continue
    known = known === state.known ? { ...known } : known
    known[k] = now
    const unsent = (state.local[k] ?? '') !== before
    if (k !== focused && !unsent) {
      local = local === state.local ? { ...local } : local
      local[k] = now
    }
  }
  return local === state.local && known === state.known ? state : { local, known }
}

/** After a save of `sent` succeeded: the service now holds it. */
export function releaseSaved(state: ReleaseFormState, sent: ReleaseValues): ReleaseFormState {
  return { local: state.local, known: { ...state.known, ...sent } }
}
