import { describe, expect, it } from 'vitest'
import type { Lyrics } from '../../service/records'
import {
  activeLineIndex,
  isUnsaved,
  lrcTag,
  lyricsLrc,
  nextUntimedIndex,
  parseLrc,
  pastedLines,
  reformatLyrics,
  retext,
  stampLine,
  storedLines,
  untimed,
} from './lyrics'

const at = (start: number | null, text: string, end: number | null = null) => ({ start, end, text })

describe('reformatLyrics', () => {
  it.each([
    ['  hello   world...  ', 'Hello world'],
    ["it's fine;:", "It's fine"],
    ['hold on ( oh yeah', 'Hold on (Oh yeah'],
    ['( oh yeah', '( Oh yeah'],
    ['...and then', '...And then'],
    ['   ', ''],
    ['wait,. ', 'Wait'],
    ['(oh) and (ah) ( uh', '(Oh) and (Ah) (Uh'],
    ['éa b', 'éA b'],
    ['ÉCOLE ok', 'ÉCOLE ok'],
    ['MiXeD case.', 'MiXeD case'],
  ])('%j → %j', (input, output) => {
    expect(reformatLyrics(input)).toBe(output)
  })

  it('works line by line and never changes the line count', () => {
    expect(reformatLyrics('one.\n\n  two  \nthree,')).toBe('One\n\nTwo\nThree')
  })
})

describe('LRC time tags', () => {
  it.each([
    [0, '[00:00.00]'],
    [75.5, '[01:15.50]'],
    [59.996, '[01:00.00]'],
    [59.994, '[00:59.99]'],
    [6000, '[100:00.00]'],
    [3599.999, '[60:00.00]'],
    [-2, '[00:00.00]'],
  ])('%d s → %s', (seconds, tag) => {
    expect(lrcTag(seconds)).toBe(tag)
  })

  it('timed lines carry their tag, untimed ones are bare', () => {
    expect(lyricsLrc([at(0, 'First'), at(75.5, 'Second'), at(null, 'Third')])).toBe('[00:00.00]First\n[01:15.50]Second\nThird')
  })

  it('reads an .lrc back: repeated tags, offset, word marks, headers and untimed text', () => {
    const file = '\uFEFF[ti:Song]\r\n[ar:Nova]\r\n[offset:+500]\r\n[00:10.00][00:40.50]Chorus\r\n[00:20.5]<00:20.50>Verse <00:21.00>two\r\nloose text\r\n[1:05.123]End'
    expect(parseLrc(file)).toEqual([at(9.5, 'Chorus'), at(20, 'Verse two'), at(null, 'loose text'), at(40, 'Chorus'), at(64.62, 'End')])
    expect(parseLrc(lyricsLrc([at(0, 'a'), at(75.5, 'b'), at(null, 'c')]))).toEqual([at(0, 'a'), at(75.5, 'b'), at(null, 'c')])
  })
})

describe('working lines', () => {
  it('a plain-view edit keeps timings by position: a new first line takes the old first start', () => {
    const old = [at(1, 'one', 2), at(5, 'two')]
    expect(retext(old, 'zero\none\ntwo')).toEqual([at(1, 'zero', 2), at(5, 'one'), at(null, 'two')])
    expect(retext(old, 'only')).toEqual([at(1, 'only', 2)])
  })

  it('paste trims lines and drops empty ones', () => {
    expect(pastedLines('  a \n\n   \nb\n')).toEqual([untimed('a'), untimed('b')])
  })

  const stored = (segments: ReturnType<typeof at>[], content = ''): Lyrics => ({ segments, content, isInstrumental: false, isEdited: false, updatedAt: '' })
  it.each([
    ['adding with nothing stored, blank lines', [untimed(' ')], null, true, false],
    ['adding with nothing stored, a word', [untimed('hi')], null, true, true],
    ['same lines as stored', [at(1, 'a')], stored([at(1, 'a')]), false, false],
    ['a moved timing', [at(2, 'a')], stored([at(1, 'a')]), false, true],
    ['plain text stored, same lines', [untimed('a'), untimed('b')], stored([], 'a\nb'), false, false],
  ] as const)('unsaved: %s', (_name, local, s, adding, expected) => {
    expect(isUnsaved(local as never, s as never, adding)).toBe(expected)
  })

  it('active line: the last line in list order started by the position', () => {
    const lines = [at(0, 'a'), at(null, 'b'), at(10, 'c'), at(5, 'd')]
    expect([-1, 0, 4.99, 5, 9, 10, 99].map((p) => activeLineIndex(lines, p))).toEqual([-1, 0, 0, 3, 3, 3, 3])
    expect(activeLineIndex([at(null, 'x')], 50)).toBe(-1)
  })

  it('stamping: the next untimed line, at the position in hundredths', () => {
    const lines = [at(0, 'a'), at(null, 'b'), at(null, 'c')]
    const i = nextUntimedIndex(lines)
    expect(stampLine(lines, i, 12.3456)).toEqual([at(0, 'a'), at(12.35, 'b'), at(null, 'c')])
    expect(nextUntimedIndex([at(1, 'a')])).toBe(-1)
  })

  it('stored lines clean what the service sent', () => {
    expect(storedLines({ segments: [{ start: 'x', text: 'a' } as never], content: 'a', isInstrumental: false, isEdited: false, updatedAt: '' })).toEqual([
      at(null, 'a'),
    ])
    expect(storedLines(null)).toEqual([])
  })
})
