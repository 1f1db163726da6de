import { describe, expect, it } from 'vitest'
import type { User } from '../../service'
import { rootView, waitForFeatures, type MeState } from './rootView'

const member = (onboarded: boolean) => ({ id: 'usr_1', username: 'ada', onboarded }) as unknown as User

describe('rootView', () => {
  it.each<[string, MeState, string]>([
    ['first load running, nothing saved', { data: undefined, status: 'pending', fetchStatus: 'fetching' }, 'loading'],
    ['restoring the snapshot', { data: undefined, status: 'pending', fetchStatus: 'idle' }, 'loading'],
    ['first load failed, nothing saved', { data: undefined, status: 'error', fetchStatus: 'idle' }, 'unreachable'],
    ['waiting for the service, nothing saved', { data: undefined, status: 'pending', fetchStatus: 'paused' }, 'unreachable'],
    ['service answered without a member', { data: null, status: 'success', fetchStatus: 'idle' }, 'reconnect'],
    ['service answered a member without a profile', { data: member(false), status: 'success', fetchStatus: 'idle' }, 'setup'],
    ['onboarded member', { data: member(true), status: 'success', fetchStatus: 'idle' }, 'shell'],
    ['saved member while the reload fails', { data: member(true), status: 'error', fetchStatus: 'idle' }, 'shell'],
    ['saved member while waiting for the service', { data: member(true), status: 'success', fetchStatus: 'paused' }, 'shell'],
  ])('%s', (_, state, view) => {
    expect(rootView(state)).toBe(view)
  })

  it('waits for the feature switches only while their first load runs', () => {
    expect(waitForFeatures({ hasData: false, fetchStatus: 'fetching' })).toBe(true)
    expect(waitForFeatures({ hasData: true, fetchStatus: 'fetching' })).toBe(false)
    expect(waitForFeatures({ hasData: false, fetchStatus: 'paused' })).toBe(false)
    expect(waitForFeatures({ hasData: false, fetchStatus: 'idle' })).toBe(false)
  })
})
