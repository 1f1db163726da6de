import { describe, expect, it } from 'vitest'
import type { Split, Track } from '../../service/records'
import { creditsRtf, rtfText } from './creditsRtf'
import { createLatestSaver } from './latestSave'
import { releaseReadiness, splitConflicts, type ReadinessTrack } from './readiness'
import { reconcileRelease, releaseSaved, sameRelease, seedReleaseForm } from './releaseForm'
import { clearanceBody, splitHeader } from './rightsRows'

const bare: ReadinessTrack = { artistName: '', artworkUrl: null, credits: null, releaseInfo: null, tagIds: [], splits: null }
const full: ReadinessTrack = {
  artistName: 'Nova',
  artworkUrl: '/api/covers/1.jpg',
  credits: [{ name: 'Ann', role: 'Producer' }],
  releaseInfo: { isrc: 'US-XXX-26-00001', releaseDate: '2026-03-01', primaryGenre: 'House' },
  tagIds: ['t1'],
  splits: [{ name: 'Ann', pct: 100, side: 'master' }],
}

describe('release readiness', () => {
  it.each<[string, ReadinessTrack, string, number]>([
    ['nothing', bare, '0/8 complete', 0],
    ['only a cover', { ...bare, artworkUrl: 'x.jpg' }, '1/8 complete', 13],
    ['" unknown " is no artist', { ...bare, artistName: ' unknown ' }, '0/8 complete', 0],
    ['an artist and two release fields', { ...bare, artistName: 'Nova', releaseInfo: { isrc: 'X', releaseDate: 'soon', primaryGenre: '' } }, '3/8 complete', 38],
    ['everything', full, '8/8 complete', 100],
    ['master splits at 115 % are not ready', { ...full, splits: [{ name: 'A', pct: 60, side: 'master' }, { name: 'B', pct: 55, side: 'master' }] }, '7/8 complete', 88],
    ['a whole master side beside a writer side at 50 % is not ready', { ...full, splits: [{ name: 'A', pct: 100, side: 'master' }, { name: 'B', pct: 50, side: 'writer' }] }, '7/8 complete', 88],
    ['both sides whole are ready', { ...full, splits: [{ name: 'A', pct: 100, side: 'master' }, { name: 'B', pct: 33.333, side: 'writer' }, { name: 'C', pct: 66.667, side: 'writer' }] }, '8/8 complete', 100],
  ])('%s', (_name, track, summary, percent) => {
    const r = releaseReadiness(track)
    expect([r.summary, r.percent]).toEqual([summary, percent])
    expect(r.checks.map((c) => c.label)).toEqual(['Cover art', 'Artist name', 'Credits', 'ISRC', 'Release date', 'Primary genre', 'Tags', 'Ownership splits'])
  })

  const s = (side: 'master' | 'writer', pct: unknown, name = 'X'): Split => ({ side, pct: pct as number, name })
  it.each<[string, Split[], string[]]>([
    ['60 + 39.5 master', [s('master', 60), s('master', 39.5)], ['Master splits add up to 99.5% — should be 100%.']],
    ['three thirds round to 100', [s('master', 33.333), s('master', 33.333), s('master', 33.333)], []],
    ['99.99 is within a hundredth', [s('master', 99.99)], []],
    ['99.98 is not', [s('master', 99.98)], ['Master splits add up to 99.98% — should be 100%.']],
    ['writer alone at 100 says nothing of master', [s('writer', 100)], []],
    ['both sides off, master first, text counts 0', [s('writer', 50), s('master', '40' as unknown), s('master', 20)], ['Master splits add up to 20% — should be 100%.', 'Writer splits add up to 50% — should be 100%.']],
    ['a blank name', [s('master', 100, '  ')], ['A split is missing a name.']],
    ['over 100', [s('writer', 70.125), s('writer', 40)], ['Writer splits add up to 110.13% — should be 100%.']],
    ['none', [], []],
  ])('split conflicts: %s', (_name, splits, messages) => {
    expect(splitConflicts(splits)).toEqual(messages)
  })
})

describe('credit sheet', () => {
  const track: Pick<Track, 'title' | 'artistName' | 'status' | 'fileFormat' | 'analysis' | 'releaseInfo' | 'credits'> = {
    title: 'Night {Mix} \\ 夜',
    artistName: 'Beyoncé',
    status: 'mix',
    fileFormat: 'WAV',
    analysis: { bpm: 123.6, key: 'A', scale: 'minor', camelot: '8A', energy: 0.5, status: 'done' },
    releaseInfo: { label: 'Seoul Sound', copyright: '© 2026 한', phonographic: '℗ 2026', isrc: '' },
    credits: [
      { name: 'Beyoncé', role: 'Lead Vocals' },
      { name: '🎧 Ann', role: 'Producer' },
    ],
  }

  it('writes the golden sheet: non-ASCII as signed UTF-16 escapes, RTF specials escaped', () => {
    expect(creditsRtf(track)).toBe(
      [
        '{\\rtf1\\ansi\\ansicpg1252\\deff0',
        '{\\b Night \\{Mix\\} \\\\ \\u22812?}\\par',
        'Beyonc\\u233?\\par\\par',
        '{\\b Status: }mix\\par',
        '{\\b BPM: }124\\par',
        '{\\b Key: }A\\par',
        '{\\b Camelot: }8A\\par',
        '{\\b Format: }WAV\\par',
        '\\par{\\b RELEASE}\\par',
        '{\\b Label: }Seoul Sound\\par',
        '{\\b \\u169? Copyright: }\\u169? 2026 \\u-10916?\\par',
        '{\\b \\u8471? Phonographic: }\\u8471? 2026\\par',
        '\\par{\\b CREDITS}\\par',
        'Beyonc\\u233? - Lead Vocals\\par',
        '\\u-10180?\\u-8281? Ann - Producer\\par',
        '}',
      ].join('\n'),
    )
  })

  it('leaves out what a track lacks, and ASCII passes unchanged', () => {
    const plain = { ...track, title: 'Plain', artistName: 'Nova', status: '' as never, fileFormat: '', releaseInfo: null, credits: [] }
    plain.analysis = { bpm: null, key: null, scale: null, camelot: null, energy: null, status: 'pending' }
    expect(creditsRtf(plain)).toBe('{\\rtf1\\ansi\\ansicpg1252\\deff0\n{\\b Plain}\\par\nNova\\par\\par\n}')
    expect(rtfText('A-z ~!@#$%^&*()')).toBe('A-z ~!@#$%^&*()')
    expect(rtfText('\u0080\u7fff\u8000\uffff')).toBe('\\u128?\\u32767?\\u-32768?\\u-1?')
  })
})

describe('whole-list saves', () => {
  function harness() {
    const sent: string[] = []
    const answers: { value: string; ok: (v?: unknown) => void; fail: (e: Error) => void }[] = []
    const saver = createLatestSaver<string>(
      (key, value) =>
        new Promise((ok, fail) => {
          sent.push(`${key}:${value}`)
          answers.push({ value, ok, fail })
        }),
    )
    return { saver, sent, answers }
  }
  const tick = () => new Promise((r) => setTimeout(r, 0))

  it('keeps one save in flight per key and sends only the newest waiting value', async () => {
    const { saver, sent, answers } = harness()
    const a = saver.save('t1', 'A')
    const b = saver.save('t1', 'B')
    const c = saver.save('t1', 'C')
    const other = saver.save('t2', 'X')
    expect(sent).toEqual(['t1:A', 't2:X'])
    expect([saver.busy('t1'), saver.latest('t1')]).toEqual([true, 'C'])
    expect(await b).toBe('superseded')
    answers[0].ok()
    expect(await a).toBe('saved')
    expect(sent).toEqual(['t1:A', 't2:X', 't1:C'])
    answers[1].ok()
    answers[2].fail(new Error('offline'))
    expect([await c, await other]).toEqual(['failed', 'saved'])
    expect([saver.busy('t1'), saver.latest('t1'), saver.lastOutcome('t1')]).toEqual([false, undefined, 'failed'])
  })

  it('sends the waiting value after a failure too, and tells listeners of each change', async () => {
    const { saver, sent, answers } = harness()
    let calls = 0
    const off = saver.subscribe(() => calls++)
    void saver.save('t', '1')
    void saver.save('t', '2')
    answers[0].fail(new Error('500'))
    await tick()
    expect(sent).toEqual(['t:1', 't:2'])
    answers[1].ok()
    await tick()
    expect(saver.lastOutcome('t')).toBe('saved')
    expect(calls).toBeGreaterThanOrEqual(3)
    off()
  })
})

describe('release form', () => {
  it('takes outside changes only into fields neither focused nor edited', () => {
    let f = seedReleaseForm({ label: 'Old', isrc: 'I1' })
    f = { ...f, local: { ...f.local, upc: 'typed' } }
    const outside = { label: 'New', isrc: 'I2', upc: 'U', territory: 'World' }
    const next = reconcileRelease(f, outside, 'isrc')
    // label: taken; isrc: focused; upc: typed and unsent; territory: new
    expect(next.local).toEqual({ label: 'New', isrc: 'I1', upc: 'typed', territory: 'World' })
    expect(reconcileRelease(next, outside, null)).toBe(next)
  })

  it('an answer echoing what the form sent moves nothing; a cleared field stays cleared', () => {
    let f = seedReleaseForm({ label: 'L' })
    f = { ...f, local: { label: '', isrc: 'I' } }
    f = releaseSaved(f, f.local)
    expect(reconcileRelease(f, { label: '', isrc: 'I' }, null)).toBe(f)
    expect(reconcileRelease(f, { isrc: 'I' }, null)).toBe(f)
  })

  it('compares without empty texts or key order', () => {
    expect(sameRelease({ a: '1', b: '' } as never, { a: '1' } as never)).toBe(true)
    expect(sameRelease({ label: 'x', isrc: 'y' }, { isrc: 'y', label: 'x' })).toBe(true)
    expect(sameRelease({ label: '' }, { label: 'x' })).toBe(false)
    expect(sameRelease(null, {})).toBe(true)
  })
})

describe('rights rows', () => {
  it('clearance sends trimmed controls and leaves blanks out', () => {
    expect(clearanceBody('cleared', '  Nova Records ', '   ')).toEqual({ status: 'cleared', masterControl: 'Nova Records' })
    expect(clearanceBody('unset', '', '')).toEqual({ status: 'unset' })
  })

  it('the header sums each side', () => {
    expect(splitHeader([{ side: 'master', pct: 60 }, { side: 'master', pct: 39.5 }, { side: 'writer', pct: 0.1 }, { side: 'writer', pct: 0.2 }])).toBe(
      'master 99.5% · writer 0.3%',
    )
    expect(splitHeader([])).toBe('master 0% · writer 0%')
  })
})
