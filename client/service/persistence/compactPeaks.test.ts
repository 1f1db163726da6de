import { describe, expect, it } from 'vitest'
import { packPeaks, unpackPeaks } from './compactPeaks'

const roundTrip = (value: unknown) => {
  const packed = packPeaks(value)
  if (!packed) return { packed: null, back: JSON.parse(JSON.stringify(value)) }
  const back = JSON.parse(JSON.stringify(packed.rest))
  expect(unpackPeaks(back, packed.packed)).toBe(true)
  return { packed, back }
}

describe('packed peaks', () => {
  it('give back exactly the list that went in, keeping peaks that would not survive in the text', () => {
    const list = [
      { id: 'a', peaks: [0, 0.123, 1, 0.5, 0.0001] },
      { id: 'b', peaks: [0.123456789, 0.5] },
      { id: 'c' },
      { id: 'd', peaks: [] },
      { id: 'e', peaks: [0.3, -0.1] },
      { id: 'f', peaks: 'broken' },
    ]
    const { packed, back } = roundTrip(list)
    expect(back).toEqual(list)
    expect([...packed!.packed.counts]).toEqual([5, 0xffff, 0xffff, 0, 0xffff, 0xffff])
    expect(JSON.stringify(packed!.rest)).not.toContain('0.0001')
  })

  it('leave alone what is not a list of records with peaks', () => {
    for (const value of [null, [], [{ id: 'a' }], { peaks: [0.1] }, 'x']) expect(packPeaks(value)).toBeNull()
  })

  it('refuse packed peaks that do not fit the list', () => {
    const packed = packPeaks([{ peaks: [0.1, 0.2] }])!.packed
    expect(unpackPeaks([{}, {}], packed)).toBe(false)
    expect(unpackPeaks([{}], { counts: packed.counts, values: new Uint16Array(1) })).toBe(false)
    expect(unpackPeaks([null], packed)).toBe(false)
  })
})
