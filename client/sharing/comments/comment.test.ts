import { describe, expect, it } from 'vitest'
import { anchorValue, authorLabel, commentInitials, voicePart } from './comment'

describe('comment rules', () => {
  it.each([
    ['this track, on', { currentId: 't1', on: true, position: 42.5 }, 42.5],
    ['this track, off', { currentId: 't1', on: false, position: 42.5 }, null],
    ['another track playing', { currentId: 't2', on: true, position: 42.5 }, null],
    ['nothing playing', { currentId: null, on: true, position: 0 }, null],
    ['a position the engine has not measured', { currentId: 't1', on: true, position: Number.NaN }, 0],
  ])('anchor: %s', (_name, input, value) => {
    expect(anchorValue({ trackId: 't1', ...input })).toBe(value)
  })

  it.each([
    [{ authorName: 'nova reyes', authorUsername: 'nova' }, 'NO', 'nova reyes'],
    [{ authorName: '  ', authorUsername: 'bob' }, 'BO', '@bob'],
    [{ authorName: null, authorUsername: null }, '·', ''],
    [{ authorName: '😀x', authorUsername: null }, '😀X', '😀x'],
  ])('author %o', (c, initials, label) => {
    expect(commentInitials(c)).toBe(initials)
    expect(authorLabel(c)).toBe(label)
  })

  it.each([
    ['audio/webm;codecs=opus', 'audio/webm;codecs=opus', 'voice.webm'],
    ['audio/ogg; codecs=opus', 'audio/ogg; codecs=opus', 'voice.ogg'],
    ['audio/mp4', 'audio/mp4', 'voice.m4a'],
    ['audio/mpeg', 'audio/mpeg', 'voice.mp3'],
    ['audio/wav', 'audio/wav', 'voice.wav'],
    ['', 'audio/webm', 'voice.webm'],
    ['audio/x-unknown', 'audio/x-unknown', 'voice.webm'],
  ])('voice part for %j', (recorder, type, name) => {
    expect(voicePart(recorder)).toEqual({ type, fileName: name })
  })
})
