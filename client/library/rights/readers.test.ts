// The credit sheet read back by a real word processor: LibreOffice converts it to plain text,
// which must be the sheet exactly, accents, symbols, Hangul, CJK and emoji included.

import { execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { pathToFileURL } from 'node:url'
import { afterAll, describe, expect, it } from 'vitest'
import { creditsRtf } from './creditsRtf'

const dir = mkdtempSync(join(tmpdir(), 'vaelo-rtf-'))
afterAll(() => rmSync(dir, { recursive: true, force: true }))

describe('credit sheet read by LibreOffice', () => {
  it('converts to exactly the expected text', () => {
    const rtf = creditsRtf({
      title: 'Night {Mix} \\ 夜',
      artistName: 'Beyoncé',
      status: 'master',
      fileFormat: 'WAV',
      analysis: { bpm: 98, key: 'F#', scale: 'minor', camelot: '11A', energy: null, status: 'done' },
      releaseInfo: { distributor: 'Ünïcode Distro', copyright: '© 2026 한국', phonographic: '℗ 2026 Nova' },
      credits: [
        { name: 'Beyoncé', role: 'Lead Vocals' },
        { name: '🎧 Ann 夜', role: 'Producer' },
      ],
    })
    // The file is written as the program saves it; the escapes keep it plain ASCII.
    expect(/^[\x00-\x7f]*$/.test(rtf)).toBe(true)
    const source = join(dir, 'sheet.rtf')
    writeFileSync(source, rtf, 'utf8')
    execFileSync(
      'soffice',
      [`-env:UserInstallation=${pathToFileURL(join(dir, 'profile')).href}`, '--headless', '--norestore', '--convert-to', 'txt:Text (encoded):UTF8', '--outdir', dir, source],
      { stdio: 'pipe', timeout: 170_000 },
    )
    const text = readFileSync(join(dir, 'sheet.txt'), 'utf8').replace(/^\uFEFF/, '').replace(/\r\n/g, '\n')
    expect(text.trimEnd()).toBe(
      [
        'Night {Mix} \\ 夜',
        'Beyoncé',
        '',
        'Status: master',
        'BPM: 98',
        'Key: F#',
        'Camelot: 11A',
        'Format: WAV',
        '',
        'RELEASE',
        'Distributor: Ünïcode Distro',
        '© Copyright: © 2026 한국',
        '℗ Phonographic: ℗ 2026 Nova',
        '',
        'CREDITS',
        'Beyoncé - Lead Vocals',
        '🎧 Ann 夜 - Producer',
      ].join('\n'),
    )
  }, 180_000)
})
