import { expect, it } from 'vitest'
import { creditsSheet, rtfText } from './creditsSheet'

it.each([
  ['plain {x}\\', 'plain \\{x\\}\\\\'],
  ['Beyoncé', 'Beyonc\\u233?'],
  ['夜', '\\u22812?'],
  ['한', '\\u-10916?'],
  ['🎵', '\\u-10180?\\u-8267?'],
])('escapes %j', (text, rtf) => {
  expect(rtfText(text)).toBe(rtf)
})

it('writes the sheet line by line', () => {
  const sheet = creditsSheet({
    title: 'Halo',
    artistName: 'Beyoncé',
    status: 'master',
    analysis: { bpm: 79.6, key: 'A', scale: 'major', camelot: '11B', energy: null, status: 'done' },
    fileFormat: 'WAV',
    releaseInfo: { isrc: 'US1', copyright: '2025 Label' },
    credits: [{ name: 'Ryan', role: 'Producer' }],
  })
  expect(sheet.split('\n')).toEqual([
    '{\\rtf1\\ansi\\ansicpg1252\\deff0',
    '{\\b Halo}\\par',
    'Beyonc\\u233?\\par\\par',
    '{\\b Status: }master\\par',
    '{\\b BPM: }80\\par',
    '{\\b Key: }A\\par',
    '{\\b Camelot: }11B\\par',
    '{\\b Format: }WAV\\par',
    '\\par{\\b RELEASE}\\par',
    '{\\b ISRC: }US1\\par',
    '{\\b \\u169? Copyright: }2025 Label\\par',
    '\\par{\\b CREDITS}\\par',
    'Ryan - Producer\\par',
    '}',
  ])
})
