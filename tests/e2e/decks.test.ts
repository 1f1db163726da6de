// A set for the decks as files: "Export with audio files" packs the stored copies with both
// playlists into one ZIP, also with the service stopped; the unpacked folder is read back by
// unzip, xmllint and ffprobe.
import { spawnSync } from 'node:child_process'
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { poll, seedKey, startStack, uniqueName } from './harness'

let stack: Awaited<ReturnType<typeof startStack>>
const work = mkdtempSync(join(tmpdir(), 'vaelo-decks-'))
beforeAll(async () => {
  stack = await startStack()
})
afterAll(async () => {
  await stack?.stop()
  rmSync(work, { recursive: true, force: true })
})

const probe = (path: string) => spawnSync('ffprobe', ['-v', 'error', '-show_entries', 'format=duration', '-of', 'csv=p=0', path], { encoding: 'utf8' })

describe('export with audio files', () => {
  it('packs the stored set with the service stopped; every entry opens beside its playlist, and an unstored set says which track is missing', async () => {
    const key = await stack.service.addOnboardedMember(uniqueName('crate'))
    await stack.service.call(key, 'PATCH', '/api/me', { settings: { workflow: 'dj' } })
    const titles = ['Opener', 'AC/DC: "Live"?', 'Über Nacht']
    const tracks = []
    for (const title of titles) tracks.push(await stack.service.uploadTrack(key, title, 'Nova'))
    const loose = await stack.service.uploadTrack(key, 'Not stored', 'Nova')
    const call = <T>(method: string, path: string, body?: unknown) => stack.service.call<T>(key, method, path, body)
    const set = (await call<{ vaelo: { id: string } }>('POST', '/api/vaelos', { name: 'Friday: late set', kind: 'vaelo' })).vaelo
    await call('PATCH', `/api/vaelos/${set.id}`, { trackIds: tracks.map((t) => t.id) })
    const other = (await call<{ vaelo: { id: string } }>('POST', '/api/vaelos', { name: 'Sunday', kind: 'vaelo' })).vaelo
    await call('PATCH', `/api/vaelos/${other.id}`, { trackIds: [tracks[0].id, loose.id] })

    const { page, context } = await stack.open({ viewport: { width: 1400, height: 900 } })
    await seedKey(page, key)
    await page.evaluate((id) => (location.hash = `#/vaelo/${id}`), other.id)
    await poll(() => page.getByRole('heading', { level: 1 }).textContent()).toBe('Sunday')
    await page.evaluate((id) => (location.hash = `#/vaelo/${id}`), set.id)
    await poll(() => page.getByRole('heading', { level: 1 }).textContent()).toBe('Friday: late set')
    await page.getByRole('button', { name: 'Download for offline' }).click()
    await poll(() => page.getByRole('button', { name: 'Downloaded' }).isVisible()).toBe(true)
    // Let the snapshot of the lists be written before the service goes.
    await page.waitForTimeout(1500)
    await stack.service.stop()

    const flow = page.getByTestId('set-flow')
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      (async () => {
        await flow.getByRole('button', { name: 'Sync to decks' }).click()
        await page.getByRole('menuitem', { name: /^Export with audio files/ }).click()
      })(),
    ])
    expect(download.suggestedFilename()).toBe('friday-late-set.zip')
    await poll(() => flow.getByRole('status').textContent()).toBe('Saved “friday-late-set.zip” with the audio files.')
    const zip = join(work, 'set.zip')
    await download.saveAs(zip)

    const out = join(work, 'stick')
    const unzip = spawnSync('unzip', ['-q', zip, '-d', out], { encoding: 'utf8' })
    expect(unzip.stderr).toBe('')
    const folder = join(out, 'Friday - late set')
    expect(readdirSync(folder).sort()).toEqual([
      "01 Nova - Opener.wav",
      "02 Nova - AC-DC - 'Live'.wav",
      '03 Nova - Über Nacht.wav',
      'Friday - late set.m3u8',
      'Friday - late set.xml',
    ])
    const xml = join(folder, 'Friday - late set.xml')
    const lint = spawnSync('xmllint', ['--noout', xml], { encoding: 'utf8' })
    expect(lint.stderr).toBe('')
    const locations: string[] = JSON.parse(
      spawnSync('python3', ['-c', "import json,sys,xml.etree.ElementTree as E; print(json.dumps([t.get('Location') for t in E.parse(sys.argv[1]).getroot().find('COLLECTION')]))", xml], { encoding: 'utf8' }).stdout,
    )
    const m3u8 = readFileSync(join(folder, 'Friday - late set.m3u8'), 'utf8').split('\n').filter((l) => !l.startsWith('#'))
    expect(locations.every((l) => l.startsWith('file:') && !l.includes('//'))).toBe(true)
    expect(m3u8).toHaveLength(3)
    locations.forEach((location, i) => {
      const file = fileURLToPath(new URL(location, pathToFileURL(xml)))
      expect(file).toBe(join(folder, m3u8[i]))
      const p = probe(file)
      expect(p.stderr).toBe('')
      expect(Number(p.stdout)).toBeCloseTo(1, 1)
    })

    // A set with a track this device never stored cannot be packed offline: it says which.
    await page.evaluate((id) => (location.hash = `#/vaelo/${id}`), other.id)
    await poll(() => page.getByRole('heading', { level: 1 }).textContent()).toBe('Sunday')
    await page.getByTestId('set-flow').getByRole('button', { name: 'Sync to decks' }).click()
    await page.getByRole('menuitem', { name: /^Export with audio files/ }).click()
    await poll(() => page.getByTestId('set-flow').getByRole('alert').textContent()).toBe('“Not stored” isn’t stored on this device, and the service can’t be reached.')
    await context.close()
  }, 120_000)
})
