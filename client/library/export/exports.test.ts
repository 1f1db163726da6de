import { describe, expect, it } from 'vitest'
import { csvCell, csvDocument } from './csv'
import { distributorCsv, splitsCsv, type SheetTrack } from './sheets'
import { djPlaylistXml, exportSlug, m3u8Playlist, shortKey, xmlEscape, type PlaylistTrack } from './playlists'

// Two tracks that touch most columns: a fully described one and a bare one.
const full: SheetTrack & PlaylistTrack = {
  title: 'Night, "Live"',
  artistName: 'Nova & Co',
  durationSeconds: 215.5,
  isExplicit: true,
  audioUrl: 'http://localhost:8787/api/media/a.wav?sig=1&exp=2',
  analysis: { bpm: 128, key: 'A', scale: 'minor', camelot: '8A' },
  releaseInfo: {
    isrc: 'US-AAA-25-00001', iswc: 'T-123.456.789-0', upc: '123456789012', releaseDate: '2025-03-05', label: 'Lbl',
    primaryGenre: 'House', secondaryGenre: 'Deep', language: 'en', version: 'Radio', copyright: '2025 Nova', phonographic: '2025 Lbl', publisher: 'Pub',
  },
  clearance: { status: 'cleared' },
  credits: [{ name: 'Ann', role: 'Producer' }, { name: 'Bo', role: 'Mixing Engineer' }],
  splits: [{ name: 'Ann', pct: 50, side: 'master' }, { name: 'Bo', pct: 33.5, side: 'writer', role: 'Lyricist' }],
}
const bare: SheetTrack & PlaylistTrack = {
  title: 'Sketch',
  artistName: 'Unknown',
  durationSeconds: 59.4,
  isExplicit: false,
  audioUrl: null,
  analysis: { bpm: null, key: null, scale: null, camelot: null },
}

const DIST_HEADER =
  'Title,Artist,ISRC,ISWC,UPC,Release Date,Label,Primary Genre,Secondary Genre,Language,Version,Copyright (C),Phonographic (P),Publisher,Clearance,BPM,Key,Duration (s),Explicit,Credits'

describe('csv', () => {
  it.each([
    [null, ''],
    [undefined, ''],
    [128, '128'],
    [33.5, '33.5'],
    [-3, '-3'],
    [Number.NaN, ''],
    ['plain', 'plain'],
    ['a, "b"', '"a, ""b"""'],
    ['two\nlines', '"two\nlines"'],
    ['carriage\rreturn', '"carriage\rreturn"'],
    ['=SUM(A1)', "'=SUM(A1)"],
    ['+1', "'+1"],
    ['-intro-', "'-intro-"],
    ['@handle', "'@handle"],
    ['\tTab', "'\tTab"],
    ['\rX', `"'\rX"`],
    ['=1,2', `"'=1,2"`],
    ['Café 🎧', 'Café 🎧'],
  ])('cell %j → %j', (value, text) => {
    expect(csvCell(value)).toBe(text)
  })

  it('joins cells with commas and rows with CR LF, nothing after the last row', () => {
    expect(csvDocument([['a', 1], ['b', null]])).toBe('a,1\r\nb,')
    expect(csvDocument([])).toBe('')
  })
})

describe('distributor CSV', () => {
  it('0, 1 and 2 tracks', () => {
    expect(distributorCsv([])).toBe(DIST_HEADER)
    const fullRow =
      '"Night, ""Live""",Nova & Co,US-AAA-25-00001,T-123.456.789-0,123456789012,2025-03-05,Lbl,House,Deep,en,Radio,2025 Nova,2025 Lbl,Pub,cleared,128,A minor,216,Yes,Ann (Producer); Bo (Mixing Engineer)'
    expect(distributorCsv([full])).toBe(`${DIST_HEADER}\r\n${fullRow}`)
    expect(distributorCsv([full, bare])).toBe(`${DIST_HEADER}\r\n${fullRow}\r\nSketch,Unknown,,,,,,,,,,,,,,,,59,No,`)
  })

  it('a key without a scale is the key alone', () => {
    expect(distributorCsv([{ ...bare, analysis: { key: 'F#', scale: null } }]).split('\r\n')[1].split(',')[16]).toBe('F#')
  })
})

describe('splits CSV', () => {
  it('0, 1 and 2 tracks; tracks without splits add no row', () => {
    const header = 'Title,ISRC,ISWC,Publisher,Rights,Name,Role,Share %'
    expect(splitsCsv([])).toBe(header)
    expect(splitsCsv([bare])).toBe(header)
    const rows = [
      '"Night, ""Live""",US-AAA-25-00001,T-123.456.789-0,Pub,Master,Ann,,50',
      '"Night, ""Live""",US-AAA-25-00001,T-123.456.789-0,Pub,Writer/Publishing,Bo,Lyricist,33.5',
    ]
    expect(splitsCsv([full])).toBe([header, ...rows].join('\r\n'))
    expect(splitsCsv([bare, full])).toBe([header, ...rows].join('\r\n'))
  })
})

describe('DJ playlist XML', () => {
  it('an empty playlist keeps both blocks as empty lines', () => {
    expect(djPlaylistXml('Empty', [])).toBe(
      [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<DJ_PLAYLISTS Version="1.0.0">',
        '  <PRODUCT Name="vaelo" Version="1.0" Company="vaelo"/>',
        '  <COLLECTION Entries="0">',
        '',
        '  </COLLECTION>',
        '  <PLAYLISTS>',
        '    <NODE Type="0" Name="ROOT" Count="1">',
        '      <NODE Name="Empty" Type="1" KeyType="0" Entries="0">',
        '',
        '      </NODE>',
        '    </NODE>',
        '  </PLAYLISTS>',
        '</DJ_PLAYLISTS>',
      ].join('\n'),
    )
  })

  it('1 and 2 tracks', () => {
    const fullLine =
      '    <TRACK TrackID="1" Name="Night, &#34;Live&#34;" Artist="Nova &#38; Co" AverageBpm="128.00" Tonality="Am" TotalTime="216" Location="http://localhost:8787/api/media/a.wav?sig=1&#38;exp=2"/>'
    const one = djPlaylistXml("Tom's <Set>", [full])
    expect(one).toBe(
      [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<DJ_PLAYLISTS Version="1.0.0">',
        '  <PRODUCT Name="vaelo" Version="1.0" Company="vaelo"/>',
        '  <COLLECTION Entries="1">',
        fullLine,
        '  </COLLECTION>',
        '  <PLAYLISTS>',
        '    <NODE Type="0" Name="ROOT" Count="1">',
        '      <NODE Name="Tom&#39;s &#60;Set&#62;" Type="1" KeyType="0" Entries="1">',
        '      <TRACK Key="1"/>',
        '      </NODE>',
        '    </NODE>',
        '  </PLAYLISTS>',
        '</DJ_PLAYLISTS>',
      ].join('\n'),
    )
    const two = djPlaylistXml('Set', [full, bare]).split('\n')
    expect(two[3]).toBe('  <COLLECTION Entries="2">')
    expect(two[5]).toBe('    <TRACK TrackID="2" Name="Sketch" Artist="Unknown" TotalTime="59"/>')
    expect(two.slice(9, 12)).toEqual(['      <NODE Name="Set" Type="1" KeyType="0" Entries="2">', '      <TRACK Key="1"/>', '      <TRACK Key="2"/>'])
  })

  it.each([
    ['a & b < c', 'a &#38; b &#60; c'],
    [`"q" 'a' >`, '&#34;q&#34; &#39;a&#39; &#62;'],
    ['bell\u0007 nul\u0000 ok\ttab', 'bell nul ok\ttab'],
    ['lone \uD800 surrogate, pair 🎧', 'lone  surrogate, pair 🎧'],
    ['\uFFFE\uFFFF', ''],
    [null, ''],
    [12, '12'],
  ])('xmlEscape %j', (value, text) => {
    expect(xmlEscape(value)).toBe(text)
  })

  it.each([
    [{ key: 'A', scale: 'minor' }, 'Am'],
    [{ key: 'F#', scale: 'minor' }, 'F#m'],
    [{ key: 'C', scale: 'major' }, 'C'],
    [{ key: 'C', scale: null }, 'C'],
    [{ key: null, scale: 'minor' }, ''],
  ])('shortKey %j', (analysis, key) => {
    expect(shortKey({ analysis: analysis as PlaylistTrack['analysis'] })).toBe(key)
  })
})

describe('M3U8', () => {
  it('0, 1 and 2 tracks', () => {
    expect(m3u8Playlist([])).toBe('#EXTM3U')
    expect(m3u8Playlist([full, bare])).toBe(
      [
        '#EXTM3U',
        '#EXTINF:216,Nova & Co - Night, "Live"',
        '# 128 BPM · Am',
        'http://localhost:8787/api/media/a.wav?sig=1&exp=2',
        '#EXTINF:59,Unknown - Sketch',
        '# (no audio url) Sketch',
      ].join('\n'),
    )
  })

  it('falls back to the code or "?" in the comment line', () => {
    expect(m3u8Playlist([{ ...bare, analysis: { bpm: 95.5, camelot: '8A' } }]).split('\n')[2]).toBe('# 95.5 BPM · 8A')
    expect(m3u8Playlist([{ ...bare, analysis: { key: 'E', scale: 'major' } }]).split('\n')[2]).toBe('# ? BPM · E')
  })

  it('a title with line breaks cannot add an entry', () => {
    const text = m3u8Playlist([{ ...bare, title: 'a\r\nhttp://evil/x.mp3\u2028b' }])
    expect(text.split('\n')).toEqual(['#EXTM3U', '#EXTINF:59,Unknown - a  http://evil/x.mp3 b', '# (no audio url) a  http://evil/x.mp3 b'])
  })
})

describe('exportSlug', () => {
  it.each([
    ['My Set', 'my-set'],
    [' My Set! ', '-my-set-'],
    ['Café', 'caf-'],
    ['', 'set'],
    [null, 'set'],
    ['!!!', '-'],
    ['A1_b2', 'a1-b2'],
  ])('%j → %s', (name, slug) => {
    expect(exportSlug(name, 'set')).toBe(slug)
  })
})
