import { describe, expect, it } from 'vitest'
import vectors from '../../../tests/vectors/release-codes.json'
import { exportProblems, releaseFieldProblem } from './releaseChecks'

describe('release codes (shared case table)', () => {
  it.each(vectors.cases.map((c) => [`${c.field} ${JSON.stringify(c.value)}`, c] as const))('%s', (_name, c) => {
    expect(releaseFieldProblem(c.field, c.value)).toBe(c.problem)
  })
})

describe('problems named before an export', () => {
  it('lists only the tracks with problems, each field and split sum by name', () => {
    const problems = exportProblems([
      { title: 'Fine', releaseInfo: { isrc: 'USRC17607839', upc: '036000291452' }, splits: [{ name: 'A', pct: 100, side: 'master' }] },
      {
        title: 'Broken',
        releaseInfo: { isrc: 'not-an-isrc', upc: '123', releaseDate: '2025-02-30' },
        splits: [
          { name: 'A', pct: 60, side: 'master' },
          { name: 'B', pct: 55, side: 'master' },
        ],
      },
      { title: '', releaseInfo: null, splits: null },
    ])
    expect(problems).toEqual([
      {
        title: 'Broken',
        problems: [
          'ISRC “not-an-isrc”: Write an ISRC as CC-XXX-YY-NNNNN or without hyphens.',
          'UPC “123”: A UPC has 12 digits (an EAN 13); this has 3.',
          'Release date “2025-02-30”: 2025-02-30 isn’t a day on the calendar.',
          'Master splits add up to 115% — should be 100%.',
        ],
      },
    ])
  })
})
