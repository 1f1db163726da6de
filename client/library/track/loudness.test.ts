import { describe, expect, it } from 'vitest'
import type { TrackLoudness } from '../../service'
import { deliveryNotes, loudnessFigures, targetOf } from './loudness'

const measured = (integratedLufs: number | null, truePeakDbtp: (number | null)[], loudnessRange = 6.04): TrackLoudness => ({
  integratedLufs,
  loudnessRange,
  truePeakDbtp,
  channels: truePeakDbtp.length,
  sampleRate: 48000,
  measuredAt: '2025-01-01T00:00:00Z',
})

describe('loudness', () => {
  it.each([
    ['on target, peaks under', measured(-14.4, [-1.6, -2.1]), true, ['Integrated −14.4 LUFS sits on the −14 LUFS target.', 'True peak −1.6 dBTP stays under −1 dBTP.']],
    ['loud and over the ceiling', measured(-8.05, [0.31, -0.2]), false, [
      'Integrated −8.1 LUFS is 5.9 LU above the −14 LUFS target; services that normalise will play it about that much quieter.',
      'True peak +0.3 dBTP is over −1 dBTP; lossy encodes of it may clip.',
    ]],
    ['quiet', measured(-20, [-6]), false, ['Integrated −20.0 LUFS is 6.0 LU below the −14 LUFS target; services may play it quieter than other tracks.', 'True peak −6.0 dBTP stays under −1 dBTP.']],
    ['silent', measured(null, [null, null]), false, ['The master is silent, so it has no integrated loudness.']],
  ])('%s', (_, l, onTarget, lines) => {
    expect(deliveryNotes(l, targetOf(null))).toEqual({ onTarget, lines })
  })

  it('takes the member’s target and ignores one out of range', () => {
    expect(targetOf({ loudnessTargetLufs: -23, truePeakCeilingDbtp: -2 })).toEqual({ integratedLufs: -23, truePeakDbtp: -2 })
    expect(targetOf({ loudnessTargetLufs: 3, truePeakCeilingDbtp: 'x' as unknown as number })).toEqual({ integratedLufs: -14, truePeakDbtp: -1 })
    expect(deliveryNotes(measured(-23.4, [-9]), targetOf({ loudnessTargetLufs: -23 })).onTarget).toBe(true)
  })

  it('writes the figures with a minus sign, per channel peaks and silence', () => {
    expect(loudnessFigures(measured(-14.04, [-1, -0.96]))).toEqual({ integrated: '−14.0 LUFS', range: '6.0 LU', truePeak: '−1.0 / −1.0 dBTP' })
    expect(loudnessFigures(measured(null, [null]))).toEqual({ integrated: 'Silent', range: '6.0 LU', truePeak: '−∞ dBTP' })
  })
})
