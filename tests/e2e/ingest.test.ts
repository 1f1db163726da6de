// Uploads and on-device analysis in Chromium against the real service: files through the
// upload dialog and the window, presigned storage, finalize, the library, and the scan that
// follows each upload.
import { spawnSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import type { Page } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { cadenceClip, joinClips, sox } from '../fixtures/audio'
import { poll, seedKey, startStack } from './harness'

interface TrackRecord {
  id: string
  title: string
  peaks?: number[] | null
  durationSeconds: number
  analysis: { bpm: number | null; key: string | null; scale: string | null; camelot: string | null; status: string }
}

const dir = mkdtempSync(join(tmpdir(), 'vaelo-e2e-ingest-'))
const file = (name: string) => join(dir, name)
let stack: Awaited<ReturnType<typeof startStack>>
let key: string

/** Seconds of a file as ffprobe reads them. */
function probe(path: string): number {
  const r = spawnSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', path], { encoding: 'utf8' })
  return Number(r.stdout.trim())
}

beforeAll(async () => {
  stack = await startStack()
  key = await stack.service.addOnboardedMember('ines', { displayName: 'Ines Ortega' })
  cadenceClip({ rate: 44_100, seconds: 14, bpm: 120, cadence: 'A minor', out: file('song.WAV'), channels: 2 })
  cadenceClip({ rate: 44_100, seconds: 12, bpm: 100, cadence: 'F# major', out: file('take.final.mp3') })
  writeFileSync(file('notes.txt'), 'not audio')
  writeFileSync(file('empty.wav'), '')
  // A WAV's opening ("RIFF", size, "WAVE") over bytes that are no audio at all: the file
  // passes for audio by its name and first bytes, and only the decoder tells.
  const noise = new Uint8Array(64 * 1024)
  for (let i = 0; i < noise.length; i++) noise[i] = (i * 2654435761) >>> 24
  noise.set([0x52, 0x49, 0x46, 0x46, 0xf8, 0xff, 0, 0, 0x57, 0x41, 0x56, 0x45], 0)
  writeFileSync(file('broken.wav'), noise)
  writeFileSync(file('renamed.mp3'), 'Verse one, just words in a text file.\n')
  // 200 s at 48 kHz: 180 s of 120 BPM in A minor, then 20 s of 90 BPM in F# major. A slip
  // of the sample rate reads about 130 BPM; analysing past 180 s blends the two.
  cadenceClip({ rate: 48_000, seconds: 180, bpm: 120, cadence: 'A minor', out: file('head.wav'), channels: 2 })
  cadenceClip({ rate: 48_000, seconds: 20, bpm: 90, cadence: 'F# major', out: file('tail.wav'), channels: 2 })
  joinClips(file('long take.flac'), file('head.wav'), file('tail.wav'))
  sox(file('song.WAV'), file('song copy.aiff'))
}, 180_000)
afterAll(async () => {
  await stack?.stop()
  rmSync(dir, { recursive: true, force: true })
})

const tracksOf = (workspace?: string) =>
  stack.service.call<{ tracks: TrackRecord[] }>(key, 'GET', '/api/tracks', undefined, workspace).then((a) => a.tracks)

/** Opens a signed-in window and the upload dialog; collects every finalize body it sends. */
async function openDialog(o: { route?: (page: Page) => Promise<unknown> } = {}) {
  const window = await stack.open()
  const finalized: Record<string, unknown>[] = []
  window.context.on('request', (r) => {
    if (r.url().endsWith('/api/tracks/finalize')) finalized.push(JSON.parse(r.postData() ?? '{}'))
  })
  await o.route?.(window.page)
  await seedKey(window.page, key)
  await window.page.getByRole('button', { name: 'Upload audio' }).click()
  const dialog = window.page.getByRole('dialog', { name: 'Upload to library' })
  await poll(() => dialog.isVisible()).toBe(true)
  const rows = dialog.getByTestId('upload-row')
  const status = () => rows.evaluateAll((els) => els.map((e) => [e.querySelector('span')?.textContent, e.getAttribute('data-status')]))
  const pick = (...names: string[]) => dialog.getByTestId('upload-picker').setInputFiles(names.map(file))
  return { ...window, dialog, rows, status, pick, finalized }
}

describe('the upload dialog', () => {
  it('uploads a batch with waveforms and durations, lists the tracks and analyses them', async () => {
    const w = await openDialog()
    await w.pick('song.WAV', 'take.final.mp3', 'notes.txt')
    await poll(w.status).toEqual([
      ['song.WAV', 'done'],
      ['take.final.mp3', 'done'],
      ['notes.txt', 'refused'],
    ])
    expect(await w.rows.nth(2).getByText('not an audio file').isVisible()).toBe(true)
    expect(await w.dialog.getByText('Key & BPM are detected automatically after upload.').isVisible()).toBe(true)
    expect(w.finalized).toHaveLength(2)
    for (const body of w.finalized) {
      const name = String(body.filename)
      const peaks = body.peaks as number[]
      expect(peaks).toHaveLength(200)
      expect(Math.max(...peaks)).toBe(1)
      expect(Math.abs(Number(body.durationSeconds) - probe(file(name)))).toBeLessThan(0.05)
      expect(body.blobUrl).toMatch(/^audio\/[0-9a-f-]{36}\.(wav|mp3)$/)
    }
    // Both in the library on screen, then analysed on the device.
    await w.page.getByRole('button', { name: 'Close' }).click()
    await w.page.evaluate(() => (location.hash = '#/library'))
    await poll(() => w.page.getByText('take.final', { exact: true }).first().isVisible()).toBe(true)
    await poll(async () => (await tracksOf()).map((t) => t.analysis.status).sort()).toEqual(['done', 'done'])
    const byTitle = Object.fromEntries((await tracksOf()).map((t) => [t.title, t.analysis]))
    expect(byTitle['song']).toMatchObject({ bpm: 120, key: 'A', scale: 'minor' })
    expect(byTitle['take.final']).toMatchObject({ bpm: 100, key: 'F#', scale: 'major' })
    await w.context.close()
  }, 120_000)

  it('refuses files that are not audio or do not decode before storing anything, each with its reason', async () => {
    const before = (await tracksOf()).length
    const w = await openDialog()
    const stored: string[] = []
    w.context.on('request', (r) => {
      if (/\/api\/tracks\/(r2-presign|finalize|upload)$/.test(r.url())) stored.push(r.url())
    })
    await w.pick('empty.wav', 'broken.wav', 'renamed.mp3', 'notes.txt')
    await poll(w.status).toEqual([
      ['empty.wav', 'refused'],
      ['broken.wav', 'refused'],
      ['renamed.mp3', 'refused'],
      ['notes.txt', 'refused'],
    ])
    expect(await w.rows.nth(0).getByText('not an audio file').isVisible()).toBe(true)
    expect(await w.rows.nth(1).getByText('This file doesn’t decode to audio — it may be damaged. Nothing was uploaded.').isVisible()).toBe(true)
    expect(await w.rows.nth(1).getByText('refused', { exact: true }).isVisible()).toBe(true)
    expect(await w.rows.nth(2).getByText('not an audio file').isVisible()).toBe(true)
    // Nothing was sent, stored or listed, and the dialog closes at once.
    expect(stored).toEqual([])
    expect(w.finalized).toEqual([])
    expect((await tracksOf()).length).toBe(before)
    await w.dialog.getByRole('button', { name: 'Close' }).click()
    await poll(() => w.dialog.isVisible()).toBe(false)
    await w.context.close()
  }, 90_000)

  it('appends a second batch while the first runs and cannot close until all are done', async () => {
    let hold = true
    const w = await openDialog({
      route: (page) =>
        page.route('**/api/tracks/finalize', async (route) => {
          while (hold) await new Promise((r) => setTimeout(r, 50))
          await route.fallback()
        }),
    })
    await w.pick('song.WAV')
    await poll(w.status).toEqual([['song.WAV', 'uploading']])
    await w.pick('song copy.aiff')
    await poll(w.status).toEqual([
      ['song.WAV', 'uploading'],
      ['song copy.aiff', 'uploading'],
    ])
    const close = w.dialog.getByRole('button', { name: 'Close' })
    expect(await close.isDisabled()).toBe(true)
    await w.page.keyboard.press('Escape')
    await w.page.mouse.click(5, 5)
    expect(await w.dialog.isVisible()).toBe(true)
    hold = false
    await poll(w.status).toEqual([
      ['song.WAV', 'done'],
      ['song copy.aiff', 'done'],
    ])
    // The same file again is spotted, and uploads all the same.
    expect(await w.rows.first().getByText('Already in your library as “song”.').isVisible()).toBe(true)
    await close.click()
    await poll(() => w.dialog.isVisible()).toBe(false)
    // Opened again, the list starts empty.
    await w.page.getByRole('button', { name: 'Upload audio' }).click()
    await poll(() => w.dialog.isVisible()).toBe(true)
    expect(await w.rows.count()).toBe(0)
    await w.context.close()
  }, 90_000)

  it('measures the first three minutes of a 48 kHz file at 44.1 kHz', async () => {
    const w = await openDialog()
    await w.pick('long take.flac')
    await poll(w.status).toEqual([['long take.flac', 'done']])
    await expect
      .poll(async () => (await tracksOf()).find((t) => t.title === 'long take')?.analysis, { timeout: 150_000, interval: 500 })
      .toMatchObject({ status: 'done', bpm: 120, key: 'A', scale: 'minor', camelot: '8A' })
    await w.context.close()
  }, 200_000)
})

describe('a new version', () => {
  it('is measured again when it becomes the track’s audio, uploaded or restored', async () => {
    // The first file, A minor at 120 BPM, uploaded and analysed as the library would have it.
    const form = new FormData()
    form.append('file', new Blob([readFileSync(file('song.WAV'))], { type: 'audio/wav' }), 'Pitched.wav')
    const res = await fetch(`${stack.service.origin}/api/tracks/upload`, { method: 'POST', headers: { Authorization: `Bearer ${key}` }, body: form })
    const { track } = (await res.json()) as { track: TrackRecord }
    await stack.service.call(key, 'PATCH', `/api/tracks/${track.id}`, { title: 'Pitched', bpm: 120, key: 'A', scale: 'minor', energy: 0.4, analysisStatus: 'done' })
    const analysis = async () => (await stack.service.call<{ track: TrackRecord }>(key, 'GET', `/api/tracks/${track.id}`)).track.analysis

    const w = await stack.open()
    await seedKey(w.page, key)
    await w.page.evaluate((id) => (location.hash = `#/track/${id}`), track.id)
    await poll(() => w.page.getByText('A minor', { exact: true }).first().isVisible()).toBe(true)
    await w.page.getByTestId('version-file').setInputFiles(file('take.final.mp3'))
    await expect.poll(analysis, { timeout: 90_000, interval: 500 }).toMatchObject({ status: 'done', bpm: 100, key: 'F#', scale: 'major', camelot: '2B' })
    await poll(() => w.page.getByText('F# major', { exact: true }).first().isVisible()).toBe(true)

    // Restoring the first file measures it again too.
    await w.page.getByRole('tab', { name: 'Versions' }).click()
    await w.page.getByTestId('version-row').first().getByRole('button', { name: /Restore/ }).click()
    await expect.poll(analysis, { timeout: 90_000, interval: 500 }).toMatchObject({ status: 'done', bpm: 120, key: 'A', scale: 'minor', camelot: '8A' })
    await poll(() => w.page.getByText('A minor', { exact: true }).first().isVisible()).toBe(true)
    await w.context.close()
  }, 240_000)
})

describe('around the dialog', () => {
  it('opens the dialog with files dropped anywhere on the window', async () => {
    const window = await stack.open()
    await seedKey(window.page, key)
    await poll(() => window.page.getByRole('button', { name: 'Upload audio' }).isVisible()).toBe(true)
    const bytes = readFileSync(file('take.final.mp3')).toString('base64')
    await window.page.evaluate((data) => {
      const transfer = new DataTransfer()
      transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], 'dropped.mp3', { type: 'audio/mpeg' }))
      transfer.items.add(new File(['x'], 'readme.txt'))
      const target = document.querySelector('main') ?? document.body
      for (const type of ['dragenter', 'dragover', 'drop']) {
        target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }))
      }
    }, bytes)
    const dialog = window.page.getByRole('dialog', { name: 'Upload to library' })
    await poll(() => dialog.getByTestId('upload-row').evaluateAll((els) => els.map((e) => e.getAttribute('data-status')))).toEqual(['done', 'refused'])
    expect(await dialog.getByTestId('upload-row').nth(1).getByText('not an audio file').isVisible()).toBe(true)
    await poll(async () => (await tracksOf()).some((t) => t.title === 'dropped')).toBe(true)
    await window.context.close()
  }, 60_000)

  it('says once per run that uploads are paused, and offers no drop zone meanwhile', async () => {
    const window = await stack.open()
    await window.page.route('**/api/features', (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ features: { uploads: false } }) }),
    )
    await seedKey(window.page, key)
    const notice = window.page.getByRole('dialog', { name: 'Uploads are paused for a few hours' })
    await poll(() => notice.isVisible()).toBe(true)
    expect(await notice.getByText('3–4 hours').isVisible()).toBe(true)
    await notice.getByRole('button', { name: 'Got it' }).click()
    await poll(() => notice.isVisible()).toBe(false)
    expect(await window.page.evaluate(() => sessionStorage.getItem('vaelo-uploads-paused-ack'))).toBe('1')
    await window.page.reload()
    await poll(() => window.page.getByRole('button', { name: 'Upload audio' }).isVisible()).toBe(true)
    expect(await notice.isVisible()).toBe(false)
    await window.page.getByRole('button', { name: 'Upload audio' }).click()
    const dialog = window.page.getByRole('dialog', { name: 'Upload to library' })
    await poll(() => dialog.getByText('Uploads are paused for a few hours').isVisible()).toBe(true)
    expect(await dialog.getByTestId('upload-drop-zone').count()).toBe(0)
    await window.context.close()
  }, 60_000)

  it('puts a track uploaded in a workspace into that workspace', async () => {
    const { workspace } = await stack.service.call<{ workspace: { id: string } }>(key, 'POST', '/api/workspaces', { name: 'Tidewater Label' })
    const w = await stack.open()
    await seedKey(w.page, key)
    await w.page.getByRole('button', { name: /Ines Ortega/ }).click()
    await w.page.getByRole('menuitem', { name: 'Tidewater Label' }).click()
    await poll(() => w.page.getByRole('button', { name: /Tidewater Label\s*Workspace/ }).isVisible()).toBe(true)
    await w.page.getByRole('button', { name: 'Create' }).first().click()
    await w.page.getByRole('menuitem', { name: /Upload track/ }).click()
    const dialog = w.page.getByRole('dialog', { name: 'Upload to library' })
    await dialog.getByTestId('upload-picker').setInputFiles(file('take.final.mp3'))
    await poll(() => dialog.getByTestId('upload-row').getAttribute('data-status')).toBe('done')
    await poll(async () => (await tracksOf(workspace.id)).map((t) => [t.title, t.analysis.status])).toEqual([['take.final', 'done']])
    expect((await tracksOf()).filter((t) => t.title === 'take.final')).toHaveLength(1)
    await w.context.close()
  }, 90_000)
})
