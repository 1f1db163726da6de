import type { User } from '../../service'

// What the main window shows for the state of the `me` query. Profile set-up is only for a
// member the service has described as not set up: a `me` that could not be loaded says
// nothing about the profile, and sending such a member through set-up would overwrite the
// name, bio and colour they already chose.

export type RootView = 'loading' | 'unreachable' | 'reconnect' | 'setup' | 'shell'

export interface MeState {
  data: User | null | undefined
  status: 'pending' | 'error' | 'success'
  /** "paused" while the request waits for the service to answer at all. */
  fetchStatus: 'fetching' | 'paused' | 'idle'
}

export function rootView({ data, status, fetchStatus }: MeState): RootView {
  if (data) return data.onboarded ? 'shell' : 'setup'
  // The service answered and named no member: the key is no longer accepted.
  if (status === 'success') return 'reconnect'
  if (status === 'error' || fetchStatus === 'paused') return 'unreachable'
  return 'loading'
}

export interface FeaturesState {
  hasData: boolean
  fetchStatus: 'fetching' | 'paused' | 'idle'
}

/**
 * The shell waits for the feature switches on their first load, so gated items never show
 * and then vanish; a load that waits for the service or fails lets the shell open with
 * every switch on, as the gate reads a missing record.
 */
export function waitForFeatures({ hasData, fetchStatus }: FeaturesState): boolean {
  return !hasData && fetchStatus === 'fetching'
}
