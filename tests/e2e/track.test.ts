// The track page in Chromium against the real service: in-place edits, the edit dialog,
// versions, deliverables, artwork and the asset download. One stack for the file; each test
// arranges its own member.
import { spawnSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import type { Page } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { poll, seedKey, silentWav, startStack, uniqueName } from './harness'

let stack: Awaited<ReturnType<typeof startStack>>
const dir = mkdtempSync(join(tmpdir(), 'vaelo-e2e-track-'))
beforeAll(async () => {
  stack = await startStack()
})
afterAll(async () => {
  await stack?.stop()
  rmSync(dir, { recursive: true, force: true })
})

interface TrackRecord {
  id: string
  title: string
  artistName: string
  status: string
  tagIds: string[]
  versionLabel: string | null
  isExplicit: boolean
  artwork: string[]
  artworkUrl?: string | null
  durationSeconds: number
  alternates?: { kind: string; fileFormat: string }[] | null
}

async function member(name: string) {
  const key = await stack.service.addOnboardedMember(uniqueName(name))
  const call = <T>(method: string, path: string, body?: unknown) => stack.service.call<T>(key, method, path, body)
  const track = (title: string, artist = 'Nova') => stack.service.uploadTrack(key, title, artist)
  const get = async (id: string) => (await call<{ track: TrackRecord }>('GET', `/api/tracks/${id}`)).track
  return { key, call, track, get }
}

async function openTrack(key: string, id: string) {
  const w = await stack.open({ viewport: { width: 1400, height: 900 } })
  await seedKey(w.page, key)
  await w.page.evaluate((p) => (window.location.hash = p), `/track/${id}`)
  await w.page.getByTestId('track-page').waitFor()
  return w
}

const patches = (requests: string[], id: string) => requests.filter((r) => r === `PATCH /api/tracks/${id}`).length

/** Picks a file through the chooser a click opens. */
async function choose(page: Page, click: () => Promise<unknown>, file: { name: string; mimeType: string; buffer: Buffer }) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), click()])
  await chooser.setFiles(file)
}

const wav = (name: string, seconds: number) => ({ name, mimeType: 'audio/wav', buffer: Buffer.from(silentWav(seconds)) })

describe('track page', () => {
  it('renames in place, sends nothing for blanks, Escape or the same title, and edits artist, status and tags before deleting', async () => {
    const m = await member('renamer')
    const t = await m.track('Night Drive')
    await m.track('Other', 'Kite')
    for (const name of ['Warm', 'Bright']) await m.call('POST', '/api/tags', { name, category: 'mood' })
    const { page, requests } = await openTrack(m.key, t.id)
    const title = page.getByRole('heading', { name: 'Night Drive' })
    const field = page.getByRole('textbox', { name: 'Title' })

    await title.dblclick()
    await field.fill('   ')
    await field.press('Enter')
    await title.dblclick()
    await field.fill('Renamed')
    await field.press('Escape')
    await title.dblclick()
    await field.fill('Night Drive ')
    await field.blur()
    await title.waitFor()
    expect(patches(requests, t.id)).toBe(0)

    await title.dblclick()
    await field.fill('  Night Drive II ')
    await field.press('Enter')
    await page.getByRole('heading', { name: 'Night Drive II' }).waitFor()
    await poll(() => m.get(t.id).then((r) => r.title)).toBe('Night Drive II')
    expect(patches(requests, t.id)).toBe(1)

    await page.getByTitle('Double-click to edit artist').dblclick()
    await page.getByRole('textbox', { name: 'Artist' }).fill('Ki')
    await page.getByRole('listbox', { name: 'Artists' }).getByText('Kite', { exact: true }).click()
    await poll(() => m.get(t.id).then((r) => r.artistName)).toBe('Kite')

    await page.getByRole('radio', { name: 'Master' }).click()
    await poll(() => page.getByTestId('status-badge').textContent()).toBe('Master')
    expect((await m.get(t.id)).status).toBe('master')

    await page.getByRole('textbox', { name: 'Add a tag' }).fill('Dreamy')
    await page.getByText('Create “Dreamy”').click()
    await page.getByRole('button', { name: 'Remove Dreamy' }).waitFor()
    await poll(() => m.get(t.id).then((r) => r.tagIds.length)).toBe(1)

    // Two quick changes with the first answer late: the second waits and builds on the first.
    let delayed = false
    await page.route(`**/api/tracks/${t.id}`, async (route) => {
      if (route.request().method() === 'PATCH' && !delayed) {
        delayed = true
        await new Promise((r) => setTimeout(r, 1500))
      }
      await route.fallback()
    })
    const before = patches(requests, t.id)
    const tagField = page.getByRole('textbox', { name: 'Add a tag' })
    await tagField.fill('Warm')
    await tagField.press('Enter')
    await page.getByRole('button', { name: 'Remove Warm' }).waitFor()
    await tagField.fill('Bright')
    await tagField.press('Enter')
    await page.getByRole('button', { name: 'Remove Bright' }).waitFor()
    await poll(() => m.get(t.id).then((r) => r.tagIds.length)).toBe(3)
    expect(patches(requests, t.id) - before).toBe(2)
    await page.unroute(`**/api/tracks/${t.id}`)

    page.once('dialog', (d) => {
      expect(d.message()).toBe('Delete “Night Drive II”? This can\'t be undone.')
      void d.accept()
    })
    await page.getByRole('button', { name: 'Delete track' }).click()
    await poll(() => new URL(page.url()).hash).toBe('#/library')
    await expect(m.get(t.id)).rejects.toThrow(/404/)
  })

  it('saves the edit dialog with blanks kept, "Unknown" and no version, and shows the chip and "E"', async () => {
    const m = await member('editor')
    const t = await m.track('Keep Me')
    const { page } = await openTrack(m.key, t.id)
    await page.getByRole('button', { name: 'Edit', exact: true }).click()
    const dialog = page.getByRole('dialog', { name: 'Track details' })
    await dialog.getByPlaceholder('Track title').fill('  ')
    await dialog.getByRole('textbox', { name: 'Artist' }).fill('')
    await dialog.getByPlaceholder('3.0').fill(' 2.1 ')
    await dialog.getByLabel('Explicit').check()
    await dialog.getByRole('button', { name: 'Save changes' }).click()
    await dialog.waitFor({ state: 'detached' })
    const saved = await m.get(t.id)
    expect([saved.title, saved.artistName, saved.versionLabel, saved.isExplicit]).toEqual(['Keep Me', 'Unknown', '2.1', true])
    await page.getByRole('button', { name: 'v2.1' }).waitFor()
    await page.getByLabel('Explicit', { exact: true }).waitFor()
  })

  it('opens the edit dialog from a library row, filled from the track, and saves on Enter', async () => {
    const m = await member('roweditor')
    const t = await m.track('Keep Me')
    await m.call('PATCH', `/api/tracks/${t.id}`, { versionLabel: '2.1' })
    const w = await stack.open({ viewport: { width: 1400, height: 900 } })
    const page = w.page
    await seedKey(page, m.key)
    await page.evaluate(() => (window.location.hash = '/library'))
    const dialog = page.getByRole('dialog', { name: 'Track details' })
    await page.locator(`[data-testid="track-row"][data-track-id="${t.id}"]`).getByRole('button', { name: 'More' }).click()
    await page.getByRole('menuitem', { name: 'Edit details' }).click()
    await poll(() => dialog.getByPlaceholder('Track title').inputValue()).toBe('Keep Me')
    await expect(dialog.getByPlaceholder('3.0').inputValue()).resolves.toBe('2.1')
    await dialog.getByPlaceholder('3.0').fill('')
    await dialog.getByPlaceholder('3.0').press('Enter')
    await dialog.waitFor({ state: 'detached' })
    expect((await m.get(t.id)).versionLabel).toBeNull()
  })

  it('uploads a new version, compares and restores the archived one, and adds a deliverable', async () => {
    const m = await member('versioner')
    const t = await m.track('Take')
    await m.call('PATCH', `/api/tracks/${t.id}`, { versionLabel: '1' })
    const { page } = await openTrack(m.key, t.id)
    await page.getByRole('button', { name: 'More' }).click()
    await choose(page, () => page.getByRole('menuitem', { name: 'Upload new version' }).click(), wav('take two.wav', 3))
    await poll(() => page.getByRole('tab', { name: 'Versions' }).getAttribute('aria-selected')).toBe('true')
    const rows = page.getByTestId('version-row')
    await poll(() => rows.count()).toBe(1)
    await expect(rows.first().textContent()).resolves.toContain('Version 1')
    await poll(() => m.get(t.id).then((r) => Math.round(r.durationSeconds))).toBe(3)
    // A: the current file, B: the archived one.
    await expect(page.getByRole('combobox', { name: 'Version A' }).inputValue()).resolves.toBe('current')
    await expect(page.getByRole('combobox', { name: 'Version B' }).locator('option:checked').textContent()).resolves.toBe('1')

    await rows.first().getByRole('button', { name: 'Restore' }).click()
    await poll(() => m.get(t.id).then((r) => Math.round(r.durationSeconds))).toBe(1)

    await page.getByRole('tab', { name: 'Deliverables' }).click()
    await page.getByRole('combobox', { name: 'Deliverable kind' }).selectOption('tv')
    await choose(page, () => page.getByRole('button', { name: 'Add deliverable' }).click(), wav('tv.wav', 1))
    const deliverable = page.getByTestId('deliverable-row')
    await poll(() => deliverable.count()).toBe(1)
    await expect(deliverable.textContent()).resolves.toContain('TV mix · WAV')
    expect((await m.get(t.id)).alternates?.map((a) => a.kind)).toEqual(['tv'])
  })

  it('picks a palette, says why a cover was refused and uploads a PNG cover', async () => {
    const m = await member('artist')
    const t = await m.track('Mix #2 (final)!')
    const { page } = await openTrack(m.key, t.id)

    await page.getByRole('button', { name: 'Edit artwork' }).click()
    await page.getByRole('dialog', { name: 'Artwork' }).getByRole('button', { name: 'Palette 3' }).click()
    await poll(() => m.get(t.id).then((r) => r.artwork)).toEqual(['#2a4a3a', '#142418', '#3a7a5e', '#183528'])

    const png = join(dir, 'cover.png')
    const made = spawnSync('convert', ['-size', '16x16', 'xc:#c03060', png])
    expect(made.status).toBe(0)
    await page.getByRole('button', { name: 'Edit artwork' }).click()
    const artwork = page.getByRole('dialog', { name: 'Artwork' })
    // A refused picture says why and leaves the dialog open.
    await choose(page, () => artwork.getByRole('button', { name: 'Upload' }).click(), { name: 'fake.png', mimeType: 'image/png', buffer: Buffer.from('not a picture') })
    await artwork.getByRole('alert').getByText('That file is not a JPEG, PNG, WebP or GIF picture.').waitFor()
    await choose(page, () => artwork.getByRole('button', { name: 'Upload' }).click(), { name: 'cover.png', mimeType: 'image/png', buffer: readFileSync(png) })
    await artwork.waitFor({ state: 'detached' })
    await poll(() => m.get(t.id).then((r) => !!r.artworkUrl)).toBe(true)
    await page.locator('img').first().waitFor()
  })

  it('downloads audio, cover and credits under the base name of the title, with the page in place', async () => {
    const m = await member('downloader')
    const t = await m.track('Mix #2 (final)!')
    const png = join(dir, 'cover.png')
    expect(spawnSync('convert', ['-size', '16x16', 'xc:#c03060', png]).status).toBe(0)
    const form = new FormData()
    form.append('file', new Blob([readFileSync(png)], { type: 'image/png' }), 'cover.png')
    const res = await fetch(`${stack.service.origin}/api/tracks/${t.id}/artwork`, { method: 'POST', headers: { Authorization: `Bearer ${m.key}` }, body: form })
    expect(res.ok).toBe(true)
    const { page } = await openTrack(m.key, t.id)

    await page.getByRole('button', { name: 'Download', exact: true }).click()
    const dialog = page.getByRole('dialog', { name: 'Choose assets' })
    const downloads: { name: string; path: string }[] = []
    page.on('download', (d) => {
      const path = join(dir, d.suggestedFilename())
      void d.saveAs(path).then(() => downloads.push({ name: d.suggestedFilename(), path }))
    })
    await dialog.getByRole('button', { name: 'Download' }).click()
    await dialog.waitFor({ state: 'detached' })
    await poll(() => downloads.map((d) => d.name).sort()).toEqual(['Mix 2 final - cover.png', 'Mix 2 final - credits.rtf', 'Mix 2 final.wav'])

    const identified = spawnSync('identify', ['-format', '%m', join(dir, 'Mix 2 final - cover.png')], { encoding: 'utf8' })
    expect(identified.stdout).toBe('PNG')
    expect(readFileSync(join(dir, 'Mix 2 final.wav')).subarray(0, 4).toString()).toBe('RIFF')
    expect(readFileSync(join(dir, 'Mix 2 final - credits.rtf'), 'utf8')).toMatch(/^\{\\rtf1/)
    expect(new URL(page.url()).hash).toBe(`#/track/${t.id}`)
    await page.getByTestId('track-page').waitFor()
  })

  it('reads the BPM field by its leading digits and keeps a stored flat key unless the key itself changes', async () => {
    const m = await member('analyst')
    const t = await m.track('Flat Key')
    await m.call('PATCH', `/api/tracks/${t.id}`, { bpm: 124, key: 'Eb', scale: 'minor', analysisStatus: 'done' })
    const { page, context } = await openTrack(m.key, t.id)
    const sent: Record<string, unknown>[] = []
    context.on('request', (r) => {
      if (r.method() === 'PATCH' && r.url().endsWith(`/api/tracks/${t.id}`)) sent.push(r.postDataJSON())
    })
    await page.getByRole('tab', { name: 'Analysis' }).click()
    await expect(page.getByRole('combobox', { name: 'Key' }).inputValue()).resolves.toBe('D#')

    const bpm = page.getByLabel('BPM')
    await bpm.fill('128.6')
    await bpm.press('Enter')
    await poll(() => sent).toEqual([{ bpm: 128, analysisStatus: 'done' }])
    await poll(() => bpm.inputValue()).toBe('128')
    await bpm.fill('abc')
    await bpm.blur()
    await bpm.fill('128')
    await bpm.blur()
    await poll(() => bpm.inputValue()).toBe('128')

    await page.getByRole('combobox', { name: 'Scale' }).selectOption('maj')
    await poll(() => page.getByTestId('analysis-camelot').textContent()).toBe('5B')
    expect(sent).toEqual([{ bpm: 128, analysisStatus: 'done' }, { scale: 'major', analysisStatus: 'done' }])
    const stored = await m.call<{ track: { analysis: { key: string; bpm: number } } }>('GET', `/api/tracks/${t.id}`)
    expect([stored.track.analysis.key, stored.track.analysis.bpm]).toEqual(['Eb', 128])
  })

  it('says "Track not found" only for a missing track; other failures say so, and the saved library still shows a known track', async () => {
    const m = await member('seeker')
    const known = await m.track('Known Song')
    const w = await stack.open()
    await seedKey(w.page, m.key)
    await w.page.getByRole('button', { name: 'Upload audio' }).waitFor()
    const go = (path: string) => w.page.evaluate((p) => (window.location.hash = p), path)
    await go('/track/trk_missing')
    await w.page.getByText('Track not found').waitFor()
    await w.page.getByText('It may have been deleted or isn\'t yours.').waitFor()

    // The service fails for single tracks from here on.
    const failed: string[] = []
    await w.page.route(/\/api\/tracks\/trk_[^/]+$/, async (route) => {
      const request = route.request()
      if (request.method() !== 'GET') return route.fallback()
      failed.push(new URL(request.url()).pathname)
      const origin = (await request.headerValue('origin')) ?? '*'
      return route.fulfill({
        status: 500,
        headers: { 'Access-Control-Allow-Origin': origin, 'Access-Control-Allow-Credentials': 'true', 'Content-Type': 'application/json' },
        body: JSON.stringify({ error: 'The catalogue is resting.' }),
      })
    })
    await go('/track/trk_broken')
    await w.page.getByText('Couldn’t load this track').waitFor()
    await w.page.getByText('The catalogue is resting.').waitFor()
    expect(await w.page.getByText('Track not found').count()).toBe(0)

    await go('/library')
    await w.page.getByText('Known Song').first().waitFor()
    await go(`/track/${known.id}`)
    // Both tries failed (one retry), and the page still shows the track from the saved library.
    await poll(() => failed.filter((p) => p.endsWith(known.id)).length).toBe(2)
    await w.page.getByText('Couldn’t load this track').waitFor({ state: 'detached' })
    await w.page.getByRole('heading', { name: 'Known Song' }).waitFor()
  })
})
