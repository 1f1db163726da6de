// The LRC export read back by ffmpeg's lyrics reader: every timed line becomes a cue at its
// start, including one that rounds up to a whole minute and one past 100 minutes.

import { execFileSync } from 'node:child_process'
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, describe, expect, it } from 'vitest'
import { lyricsLrc } from './lyrics'

const dir = mkdtempSync(join(tmpdir(), 'vaelo-lrc-'))
afterAll(() => rmSync(dir, { recursive: true, force: true }))

describe('LRC read by ffmpeg', () => {
  it('finds a cue at each timed line’s start with its text', () => {
    const lines = [
      { start: 0, end: null, text: 'Opening line' },
      { start: 59.996, end: null, text: 'Turns the minute' },
      { start: 75.5, end: null, text: 'Café at night 夜' },
      { start: null, end: null, text: 'an untimed note' },
      { start: 6000, end: null, text: 'Very late' },
    ]
    const path = join(dir, 'song.lrc')
    writeFileSync(path, lyricsLrc(lines), 'utf8')
    const times = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'packet=pts_time', '-of', 'csv=p=0', path], { encoding: 'utf8' })
      .trim()
      .split('\n')
      .map(Number)
    expect(times).toEqual([0, 60, 75.5, 6000])
    const srt = execFileSync('ffmpeg', ['-v', 'error', '-i', path, '-f', 'srt', '-'], { encoding: 'utf8' })
    const cues = srt
      .trim()
      .split(/\r?\n\r?\n/)
      .map((block) => block.split(/\r?\n/))
      .map(([, time, ...text]) => [time.split(' --> ')[0], text.join(' ')])
    expect(cues).toEqual([
      ['00:00:00,000', 'Opening line'],
      ['00:01:00,000', 'Turns the minute'],
      ['00:01:15,500', 'Café at night 夜'],
      ['01:40:00,000', 'Very late'],
    ])
  })
})
