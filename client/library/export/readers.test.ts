// The produced files read back by the tools people open them with: Python's csv module for
// the sheets, xmllint and Python's XML parser for the DJ playlist, ffprobe for every address.

import { execFile, execFileSync, spawnSync } from 'node:child_process'
import { promisify } from 'node:util'
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { createServer, type Server } from 'node:http'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { distributorCsv, splitsCsv, type SheetTrack } from './sheets'
import { djPlaylistXml, m3u8Playlist, type PlaylistTrack } from './playlists'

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
