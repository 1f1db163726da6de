import { describe, expect, it } from 'vitest'
import { contentTypeOf, extensionOf, isAudioFile, isVideoFile, objectKey } from './fileTypes'

describe('accepted files', () => {
  it.each([
    // name, extension, audio, video, content type
    ['song.WAV', 'wav', true, false, 'audio/wav'],
    ['take.final.mp3', 'mp3', true, false, 'audio/mpeg'],
    ['Mix.Aif', 'aif', true, false, 'audio/aiff'],
    ['mix.aiff', 'aiff', true, false, 'audio/aiff'],
    ['a.flac', 'flac', true, false, 'audio/flac'],
    ['a.m4a', 'm4a', true, false, 'audio/mp4'],
    ['clip.MOV', 'mov', false, true, 'video/quicktime'],
    ['clip.m4v', 'm4v', false, true, 'video/mp4'],
    ['cover.JPEG', 'jpeg', false, false, 'image/jpeg'],
    ['notes.txt', 'txt', false, false, 'application/octet-stream'],
    ['README', 'readme', false, false, 'application/octet-stream'],
    ['wav', 'wav', true, false, 'audio/wav'],
    ['song.wav.', '', false, false, 'application/octet-stream'],
    ['x.constructor', 'constructor', false, false, 'application/octet-stream'],
  ])('%s → "%s"', (name, ext, audio, video, type) => {
    expect(extensionOf(name)).toBe(ext)
    expect(isAudioFile({ name })).toBe(audio)
    expect(isVideoFile({ name })).toBe(video)
    expect(contentTypeOf(name)).toBe(type)
  })
})

describe('objectKey', () => {
  it.each([
    ['audio', 'song.WAV', 'audio/u-1.wav'],
    ['vaelo-art', 'Cover.Final.PNG', 'vaelo-art/u-1.png'],
    ['alt', 'stems.zip', 'alt/u-1.zip'],
  ])('%s + %s → %s', (prefix, name, key) => {
    expect(objectKey(prefix, name, () => 'u-1')).toBe(key)
  })

  it('never repeats a key for the same file', () => {
    expect(objectKey('audio', 'a.wav')).toMatch(/^audio\/[0-9a-f-]{36}\.wav$/)
    expect(objectKey('audio', 'a.wav')).not.toBe(objectKey('audio', 'a.wav'))
  })
})
