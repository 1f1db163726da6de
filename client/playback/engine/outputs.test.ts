import { describe, expect, it } from 'vitest'
import type { Alternate, SpatialCapability } from '../../service'
import { chooseOutput, effectiveDuration, spatialButtonTitle } from './outputs'

const atmos = (audioUrl: string | null): Alternate => ({
  id: 'alt1', kind: 'atmos', fileFormat: 'mp4', audioUrl, fileSizeBytes: 1, createdAt: '2026-01-01T00:00:00Z',
})
const stems: Alternate = { ...atmos('/stems.zip'), kind: 'stems' }

describe('spatialButtonTitle', () => {
  it.each<[string, boolean, boolean, SpatialCapability | null, string]>([
    ['no host', false, true, { available: true }, 'Dolby Atmos plays in the desktop app on Atmos-capable output'],
    ['not available, with a reason', true, false, { available: false, reason: 'no output' }, 'Atmos master ready — no output'],
    ['not available, no reason', true, true, { available: false }, 'Atmos master ready — connect spatial-capable output (e.g. AirPods)'],
    ['capability unknown, off', true, false, null, 'Play in Dolby Atmos'],
    ['off, output named, head tracking ignored', true, false, { available: true, output: 'Desk', headTracked: true }, 'Play in Dolby Atmos · Desk'],
    ['on', true, true, { available: true, renderer: 'native' }, 'Dolby Atmos: on'],
    ['on, output and head tracking', true, true, { available: true, output: 'AirPods', headTracked: true }, 'Dolby Atmos: on · AirPods · head-tracked'],
  ])('%s', (_name, host, spatial, capability, title) => {
    expect(spatialButtonTitle(host, spatial, capability)).toBe(title)
  })
})

describe('chooseOutput', () => {
  const track = { id: 't', audioUrl: '/a.wav', alternates: [stems, atmos('/a.mp4')] }
  it.each([
    ['spatial on with a host plays natively', track, true, true, { kind: 'native', src: '/a.mp4' }],
    ['spatial on without a host plays the master in the page', track, true, false, { kind: 'inpage', src: '/a.mp4' }],
    ['spatial off plays the file', track, false, true, { kind: 'inpage', src: '/a.wav' }],
    ['spatial on without a master plays the file', { id: 't', audioUrl: '/a.wav' }, true, true, { kind: 'inpage', src: '/a.wav' }],
    ['a master without audio does not count', { id: 't', audioUrl: '/a.wav', alternates: [atmos(null)] }, true, true, { kind: 'inpage', src: '/a.wav' }],
    ['no audio at all runs the clock', { id: 't', audioUrl: null }, false, true, { kind: 'silent', src: null }],
    ['nothing loaded', null, true, true, { kind: 'none', src: null }],
  ] as const)('%s', (_name, t, spatial, host, expected) => {
    expect(chooseOutput(t, spatial, host)).toMatchObject(expected)
  })
})

describe('effectiveDuration', () => {
  it.each([
    [120, 99, 120],
    [0, 99, 99],
    [0, NaN, 0],
    [null, Infinity, 0],
    [-3, 5, 5],
  ])('record %s, output %s → %s', (recorded, measured, expected) => {
    expect(effectiveDuration(recorded, measured)).toBe(expected)
  })
})
