import { describe, expect, it } from 'vitest'
import { accountInitials, previewInitials } from './initials'

describe('initials', () => {
  it.each([
    ['Ada Lovelace', 'ada', 'AD'],
    ['', 'kim', 'KI'],
    ['  ', '', '··'],
    ['🇫🇷🇩🇪x', '', '🇫🇷🇩🇪'],
    ['', 'e\u0301e\u0301e', 'E\u0301E\u0301'],
  ])('preview %j %j → %s', (d, u, out) => {
    expect(previewInitials(d, u)).toBe(out)
  })

  it.each([
    ['Ada Lovelace King', 'AL'],
    ['ada', 'A'],
    ['', 'VA'],
    [null, 'VA'],
    ['  nightbloom   records ', 'NR'],
    ['🎧 Studio', '🎧S'],
    ['🇸🇪 Label', '🇸🇪L'],
    ['👩‍🎤 Star', '👩‍🎤S'],
    ['e\u0301mile zola', 'E\u0301Z'],
    ['Ångström', 'Å'],
  ])('account %j → %s', (name, out) => {
    expect(accountInitials(name, 'vaelo')).toBe(out)
  })

  it('falls back to the product word by grapheme too', () => {
    expect(accountInitials('', '🎵vaelo')).toBe('🎵V')
  })
})
