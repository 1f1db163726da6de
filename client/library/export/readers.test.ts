// The produced files read back by the tools people open them with: Python's csv module for
// the sheets, xmllint and Python's XML parser for the DJ playlist, ffprobe for every address.

import { execFile, execFileSync, spawnSync } from 'node:child_process'
import { promisify } from 'node:util'
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { createServer, type Server } from 'node:http'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { distributorCsv, splitsCsv, type SheetTrack } from './sheets'
import { djPlaylistXml, m3u8Playlist, type PlaylistTrack } from './playlists'
import { archiveNames, setArchive, type SetTrack } from './withAudio'
import { sineClip } from '../../../tests/fixtures/audio'

const dir = mkdtempSync(join(tmpdir(), 'vaelo-exports-'))
afterAll(() => rmSync(dir, { recursive: true, force: true }))

function file(name: string, text: string): string {
  const path = join(dir, name)
  writeFileSync(path, text, 'utf8')
  return path
}

const python = (script: string, ...args: string[]) => JSON.parse(execFileSync('python3', ['-c', script, ...args], { encoding: 'utf8' }))
const readCsv = (path: string): string[][] =>
  python("import csv,json,sys; print(json.dumps(list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))))", path)

const awkward = ['Comma, inside', 'Say "hi"', 'Line\nfeed', 'Carriage\rreturn', 'Café', '🎧 emoji', '=HYPERLINK("x")', '-dash']

describe('CSV read by Python', () => {
  const tracks: SheetTrack[] = awkward.map((title, i) => ({
    title,
    artistName: awkward[(i + 1) % awkward.length],
    durationSeconds: 100 + i,
    isExplicit: i % 2 === 0,
    releaseInfo: { isrc: `ISRC${i}`, publisher: awkward[(i + 2) % awkward.length] },
    credits: [{ name: awkward[i], role: 'Producer' }],
    splits: [{ name: awkward[(i + 3) % awkward.length], pct: 12.5 * i - 10, side: i % 2 ? 'writer' : 'master' }],
  }))
  // What a reader must see: the text itself, or with the apostrophe that keeps a formula inert.
  const guarded = (text: string) => (/^[=+\-@\t\r]/.test(text) ? `'${text}` : text)

  it('reads the distributor sheet cell for cell', () => {
    const rows = readCsv(file('distributor.csv', distributorCsv(tracks)))
    expect(rows).toHaveLength(tracks.length + 1)
    expect(rows.every((r) => r.length === 20)).toBe(true)
    rows.slice(1).forEach((row, i) => {
      const t = tracks[i]
      expect(row[0]).toBe(guarded(t.title!))
      expect(row[1]).toBe(guarded(t.artistName!))
      expect(row[13]).toBe(guarded(t.releaseInfo!.publisher!))
      expect(row[17]).toBe(String(100 + i))
      expect(row[19]).toBe(guarded(`${t.credits![0].name} (Producer)`))
    })
  })

  it('reads the splits sheet cell for cell; a negative share stays a number', () => {
    const rows = readCsv(file('splits.csv', splitsCsv(tracks)))
    expect(rows[0]).toEqual(['Title', 'ISRC', 'ISWC', 'Publisher', 'Rights', 'Name', 'Role', 'Share %'])
    rows.slice(1).forEach((row, i) => {
      expect(row).toEqual([
        guarded(tracks[i].title!),
        `ISRC${i}`,
        '',
        guarded(tracks[i].releaseInfo!.publisher!),
        i % 2 ? 'Writer/Publishing' : 'Master',
        guarded(tracks[i].splits![0].name),
        '',
        String(12.5 * i - 10),
      ])
    })
  })
})

describe('DJ playlist XML read by xmllint and Python', () => {
  const xmllint = (path: string) => spawnSync('xmllint', ['--noout', path], { encoding: 'utf8' })

  it('stays valid with control characters, markup and quotes in names', () => {
    const tracks: PlaylistTrack[] = [
      { title: 'Bell\u0007 <b>&amp;</b>', artistName: 'Nul\u0000 "A" \'B\'', durationSeconds: 1, analysis: { bpm: 120, key: 'A', scale: 'minor' } },
      { title: 'Tab\tand\u001b escape', artistName: 'Lone \uDC00', durationSeconds: 2, audioUrl: 'http://x/a?b=1&c=2' },
    ]
    const path = file('set.xml', djPlaylistXml('My <"set"> & \u0001', tracks))
    const result = xmllint(path)
    expect(result.stderr).toBe('')
    expect(result.status).toBe(0)
    const parsed = python(
      "import json,sys,xml.etree.ElementTree as E; r=E.parse(sys.argv[1]).getroot(); print(json.dumps([[t.get('Name'), t.get('Artist'), t.get('Location')] for t in r.find('COLLECTION')] + [r.find('PLAYLISTS/NODE/NODE').get('Name')]))",
      path,
    )
    expect(parsed).toEqual([
      ['Bell <b>&amp;</b>', 'Nul "A" \'B\'', null],
      // XML turns a tab inside an attribute into a space when it reads it.
      ['Tab and escape', 'Lone ', 'http://x/a?b=1&c=2'],
      'My <"set"> & ',
    ])
  })

  it('an empty playlist is valid too', () => {
    expect(xmllint(file('empty.xml', djPlaylistXml('', []))).status).toBe(0)
  })
})

const hasFfprobe = spawnSync('ffprobe', ['-version']).status === 0

describe.skipIf(!hasFfprobe)('playlist addresses opened by ffprobe', () => {
  let server: Server
  let base = ''
  const seconds = 3.25

  beforeAll(async () => {
    const rate = 8000
    const samples = Math.round(rate * seconds)
    const wav = Buffer.alloc(44 + samples * 2)
    wav.write('RIFF', 0)
    wav.writeUInt32LE(36 + samples * 2, 4)
    wav.write('WAVEfmt ', 8)
    wav.writeUInt32LE(16, 16)
    wav.writeUInt16LE(1, 20)
    wav.writeUInt16LE(1, 22)
    wav.writeUInt32LE(rate, 24)
    wav.writeUInt32LE(rate * 2, 28)
    wav.writeUInt16LE(2, 32)
    wav.writeUInt16LE(16, 34)
    wav.write('data', 36)
    wav.writeUInt32LE(samples * 2, 40)
    for (let i = 0; i < samples; i++) wav.writeInt16LE(Math.round(8000 * Math.sin((i / rate) * 2 * Math.PI * 440)), 44 + i * 2)
    server = createServer((req, res) => {
      if (!req.url?.includes('sig=1&exp=2')) return void res.writeHead(403).end()
      res.writeHead(200, { 'content-type': 'audio/wav', 'content-length': wav.length }).end(wav)
    })
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve))
    const address = server.address()
    base = `http://127.0.0.1:${typeof address === 'object' && address ? address.port : 0}`
  })
  afterAll(() => new Promise<void>((resolve) => (server ? server.close(() => resolve()) : resolve())))

  // Asynchronous: the server answering ffprobe runs in this very process.
  const probe = async (url: string) => {
    const { stdout } = await promisify(execFile)('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', url])
    return Number(stdout.trim())
  }

  it('every M3U8 and XML address plays with the file’s duration', async () => {
    const tracks: PlaylistTrack[] = [1, 2].map((n) => ({
      title: `Take ${n}`,
      artistName: 'Nova',
      durationSeconds: seconds,
      audioUrl: `${base}/media/${n}.wav?sig=1&exp=2`,
      analysis: { bpm: 120, key: 'A', scale: 'minor' },
    }))
    const m3u = m3u8Playlist(tracks).split('\n').filter((line) => !line.startsWith('#'))
    const xmlPath = file('probe.xml', djPlaylistXml('Probe', tracks))
    const locations: string[] = python(
      "import json,sys,xml.etree.ElementTree as E; print(json.dumps([t.get('Location') for t in E.parse(sys.argv[1]).getroot().find('COLLECTION')]))",
      xmlPath,
    )
    expect(m3u).toHaveLength(2)
    expect(locations).toHaveLength(2)
    for (const url of [...m3u, ...locations]) expect(Math.abs((await probe(url)) - seconds)).toBeLessThan(1)
  }, 60_000)
})

const hasTools = ['unzip', 'sox', 'ffprobe', 'xmllint'].every((tool) => spawnSync(tool, [tool === 'unzip' ? '-v' : tool === 'xmllint' ? '--version' : '-h']).error === undefined)

describe.skipIf(!hasTools)('the set with its audio, unpacked by unzip', () => {
  it('every XML location and M3U8 line opens in ffprobe beside the playlist, names as packed', async () => {
    const made = join(dir, 'made')
    mkdirSync(made)
    const formats = ['wav', 'flac', 'aiff'] as const
    const tracks: SetTrack[] = formats.map((format, i) => {
      sineClip(join(made, `${i}.${format}`), { rate: 22_050, seconds: 2 + i, freq: 330 + 110 * i })
      return {
        id: `t${i}`,
        title: ['Nuit #2 (live)', 'AC/DC: "Intro"?', 'Über 100% 🎧'][i],
        artistName: ['Beyoncé', 'Nova', ''][i],
        durationSeconds: 2 + i,
        fileFormat: format.toUpperCase(),
        audioUrl: `http://service.invalid/api/media/${i}`,
        analysis: { bpm: 120 + i, key: 'A', scale: 'minor', camelot: '8A' },
      }
    })
    const name = 'Fri: 2 a.m. set'
    const zip = await setArchive(name, tracks, async (t) => new Blob([readFileSync(join(made, `${t.id.slice(1)}.${formats[Number(t.id.slice(1))]}`))]))
    const zipPath = join(dir, archiveNames(name).zip)
    writeFileSync(zipPath, new Uint8Array(await zip.arrayBuffer()))
    const out = join(dir, 'unpacked')
    const unzip = spawnSync('unzip', ['-q', zipPath, '-d', out], { encoding: 'utf8' })
    expect(unzip.stderr).toBe('')
    expect(unzip.status).toBe(0)

    const folder = join(out, 'Fri - 2 a.m. set')
    expect(readdirSync(out)).toEqual(['Fri - 2 a.m. set'])
    expect(readdirSync(folder).sort()).toEqual([
      '01 Beyoncé - Nuit #2 (live).wav',
      "02 Nova - AC-DC - 'Intro'.flac",
      '03 Über 100% 🎧.aiff',
      'Fri - 2 a.m. set.m3u8',
      'Fri - 2 a.m. set.xml',
    ])

    const xmlPath = join(folder, 'Fri - 2 a.m. set.xml')
    const lint = spawnSync('xmllint', ['--noout', xmlPath], { encoding: 'utf8' })
    expect(lint.stderr).toBe('')
    expect(lint.status).toBe(0)
    // Resolved as a DJ program resolves a relative address: against the playlist's own.
    const locations: string[] = python(
      "import json,sys,urllib.parse as U,xml.etree.ElementTree as E; base=U.urljoin('file:', sys.argv[1]); print(json.dumps([U.urljoin(base, t.get('Location')) for t in E.parse(sys.argv[2]).getroot().find('COLLECTION')]))",
      pathToFileURL(xmlPath).href,
      xmlPath,
    )
    const m3u8 = readFileSync(join(folder, 'Fri - 2 a.m. set.m3u8'), 'utf8').split('\n').filter((l) => !l.startsWith('#'))
    const probe = (path: string) => Number(spawnSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', path], { encoding: 'utf8' }).stdout.trim())
    expect(locations).toHaveLength(3)
    expect(m3u8).toHaveLength(3)
    tracks.forEach((t, i) => {
      expect(Math.abs(probe(fileURLToPath(locations[i])) - t.durationSeconds!)).toBeLessThan(0.1)
      expect(Math.abs(probe(join(folder, m3u8[i])) - t.durationSeconds!)).toBeLessThan(0.1)
      expect(new URL(locations[i], pathToFileURL(xmlPath)).href).toBe(pathToFileURL(join(folder, m3u8[i])).href)
    })
  }, 60_000)
})
