import { describe, expect, it } from 'vitest'
import { addImages } from './images'

const png = (name: string) => ({ name, type: 'image/png' })
const pngs = (n: number, from = 0) => Array.from({ length: n }, (_, i) => png(`shot-${from + i}.png`))

describe('attaching images', () => {
  it.each([
    ['eight chosen → the first six', [], pngs(8), pngs(6)],
    ['a text file dropped', [], [png('a.png'), { name: 'notes.txt', type: 'text/plain' }, { name: 'b.heic', type: 'image/heic' }], [png('a.png'), { name: 'b.heic', type: 'image/heic' }]],
    ['a file without a type dropped', [], [{ name: 'x', type: '' }], []],
    ['added after those attached, cut to six', pngs(4), pngs(4, 4), pngs(6)],
    ['nothing more at six', pngs(6), pngs(1, 6), pngs(6)],
  ])('%s', (_, attached, chosen, expected) => {
    expect(addImages(attached, chosen)).toEqual(expected)
  })
})
