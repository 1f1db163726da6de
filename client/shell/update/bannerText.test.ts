import { describe, expect, it } from 'vitest'
import { bannerText } from './bannerText'

describe('bannerText', () => {
  it.each([
    ['FEATURE: Head tracking', { text: 'Head tracking', feature: true }],
    ['  feature:   Lyrics sync  ', { text: 'Lyrics sync', feature: true }],
    ['Feature:Spatial', { text: 'Spatial', feature: true }],
    ['Bug fixes', { text: 'Update ready', feature: false }],
    ['A feature: later in the text', { text: 'Update ready', feature: false }],
    ['feature:   ', { text: 'Update ready', feature: false }],
    ['', { text: 'Update ready', feature: false }],
    [null, { text: 'Update ready', feature: false }],
  ])('%j', (notes, expected) => {
    expect(bannerText(notes)).toEqual(expected)
  })
})
