import { describe, expect, it } from 'vitest'
import { unzipSync, strFromU8 } from 'fflate'
import { audioExtension, besideAddress, fatSafeName, nameKeeper, NAME_UNITS, setArchive, type SetTrack } from './withAudio'

describe('names a FAT32 or exFAT stick takes', () => {
  it.each([
    ['plain', 'Night Drive', 'wav', 'Night Drive.wav'],
    ['forbidden characters', 'AC/DC: "Live" <at> *the* club? a|b\\c', 'mp3', "AC-DC - 'Live' at the club a-b-c.mp3"],
    ['control characters and runs of blanks', 'Tab\there\u0000 and\n\nthere', 'wav', 'Tab here and there.wav'],
    ['leading and trailing dots and blanks', '  ..hidden. . ', 'wav', 'hidden.wav'],
    ['nothing left', '???', 'wav', 'Track.wav'],
    ['a device name, with or without a dot', 'con', 'wav', '_con.wav'],
    ['a device name before a dot', 'LPT1.final', 'wav', '_LPT1.final.wav'],
    ['not a device name', 'Console', 'wav', 'Console.wav'],
    ['composed accents (NFC)', 'Cafe\u0301', 'flac', 'Café.flac'],
    ['a folder, no extension', 'Set: Friday.', '', 'Set - Friday'],
  ])('%s', (_case, stem, ext, want) => {
    expect(fatSafeName(stem, ext)).toBe(want)
  })

  it('cuts long names to the limit with the extension, never inside a surrogate pair', () => {
    const name = fatSafeName('a'.repeat(NAME_UNITS - 6) + '🎧🎧🎧', 'aiff')
    expect(name.length).toBeLessThanOrEqual(NAME_UNITS)
    expect(name.endsWith('.aiff')).toBe(true)
    expect(name).not.toMatch(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])/)
  })

  it('keeps names apart when only case differs', () => {
    const keep = nameKeeper()
    expect(['Loop.wav', 'loop.WAV', 'LOOP.wav', 'Other.wav'].map(keep)).toEqual(['Loop.wav', 'loop (2).WAV', 'LOOP (3).wav', 'Other.wav'])
  })

  it.each([
    ['WAV', 'audio/mpeg', 'wav'],
    ['', 'audio/mpeg', 'mp3'],
    [null, 'audio/x-aiff; rate=44100', 'aiff'],
    ['../x', 'application/octet-stream', 'audio'],
  ])('extension from format %j and type %j', (format, type, want) => {
    expect(audioExtension(format, type)).toBe(want)
  })

  it('points at a file beside the playlist, percent-encoded', () => {
    const address = besideAddress("01 Ann - Nuit #2 (live) 100%.wav")
    expect(address).toBe("file:01%20Ann%20-%20Nuit%20%232%20(live)%20100%25.wav")
    expect(new URL(address, 'file:///media/stick/Set/Set.xml').pathname).toBe('/media/stick/Set/01%20Ann%20-%20Nuit%20%232%20(live)%20100%25.wav')
  })
})

describe('the set archive', () => {
  const track = (id: string, title: string, audio = true): SetTrack => ({
    id,
    title,
    artistName: 'Nova',
    durationSeconds: 60,
    fileFormat: 'WAV',
    audioUrl: audio ? `http://svc/api/media/${id}.wav` : null,
    analysis: { bpm: 124, key: 'A', scale: 'minor', camelot: '8A' },
  })

  it('holds one folder with both playlists and one file per track, the same track once', async () => {
    const tracks = [track('a', 'Intro'), track('b', 'intro'), track('c', 'No audio', false), track('a', 'Intro')]
    const asked: string[] = []
    const progress: string[] = []
    const zip = await setArchive(
      'Friday: late',
      tracks,
      async (t) => (asked.push(t.id), new Blob([`audio ${t.id}`], { type: 'audio/wav' })),
      (p) => progress.push(`${p.done}/${p.total}`),
    )
    const files = unzipSync(new Uint8Array(await zip.arrayBuffer()))
    expect(Object.keys(files).sort()).toEqual([
      'Friday - late/01 Nova - Intro.wav',
      'Friday - late/02 Nova - intro.wav',
      'Friday - late/Friday - late.m3u8',
      'Friday - late/Friday - late.xml',
    ])
    expect(asked).toEqual(['a', 'b'])
    expect(progress).toEqual(['0/3', '1/3', '2/3', '3/3'])
    expect(strFromU8(files['Friday - late/02 Nova - intro.wav'])).toBe('audio b')
    const m3u8 = strFromU8(files['Friday - late/Friday - late.m3u8']).split('\n')
    expect(m3u8.filter((l) => !l.startsWith('#'))).toEqual(['01 Nova - Intro.wav', '02 Nova - intro.wav', '01 Nova - Intro.wav'])
    expect(m3u8).toContain('# (no audio url) No audio')
  })

  it('fails with the text of the track whose audio could not be had', async () => {
    await expect(
      setArchive('Set', [track('a', 'One')], async () => {
        throw new Error('“One” isn’t stored on this device, and the service can’t be reached.')
      }),
    ).rejects.toThrow('“One” isn’t stored')
  })
})
