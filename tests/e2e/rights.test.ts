// The track page's Credits, Distribution and Lyrics tabs in Chromium against the real service:
// whole-list saves, the release form under a slow answer, split conflicts, and the lyrics
// editor from paste to a stamped, saved and exported LRC.
import { readFileSync } from 'node:fs'
import type { Page, Route } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { poll, seedKey, silentWav, startStack } from './harness'

let stack: Awaited<ReturnType<typeof startStack>>
beforeAll(async () => {
  stack = await startStack()
})
afterAll(async () => {
  await stack?.stop()
})

interface StoredTrack {
  id: string
  credits?: { name: string; role: string }[] | null
  releaseInfo?: Record<string, string> | null
  splits?: { name: string; pct: number; side: string }[] | null
}
interface StoredLyrics {
  segments: { start: number | null; text: string }[]
  isEdited: boolean
}

let members = 0
// Each call a new member, so a test that runs again starts clean.
async function member(name: string, seconds = 1) {
  const key = await stack.service.addOnboardedMember(`${name}${++members}`)
  const form = new FormData()
  form.append('file', new Blob([silentWav(seconds)], { type: 'audio/wav' }), 'Night Drive.wav')
  const res = await fetch(`${stack.service.origin}/api/tracks/upload`, { method: 'POST', headers: { Authorization: `Bearer ${key}` }, body: form })
  if (!res.ok) throw new Error(`upload → ${res.status}`)
  const id = ((await res.json()) as { track: { id: string } }).track.id
  await stack.service.call(key, 'PATCH', `/api/tracks/${id}`, { title: 'Night Drive', artistName: 'Nova' })
  const track = async () => (await stack.service.call<{ track: StoredTrack }>(key, 'GET', `/api/tracks/${id}`)).track
  const lyrics = async () => (await stack.service.call<{ lyrics: StoredLyrics | null }>(key, 'GET', `/api/tracks/${id}/lyrics`)).lyrics
  return { key, id, track, lyrics }
}

// The tabs belong to the track page ("/track/<id>"); it draws them as tabs or as buttons.
const tab = (page: Page, name: string) => page.getByRole('tab', { name, exact: true }).or(page.getByRole('button', { name, exact: true })).first()

async function openTab(key: string, id: string, name: string) {
  const w = await stack.open({ viewport: { width: 1400, height: 900 } })
  await seedKey(w.page, key)
  await w.page.evaluate((p) => (window.location.hash = p), `/track/${id}`)
  await tab(w.page, name).click()
  return w
}

describe('credits and distribution', () => {
  it('adds and removes credits, each change storing the whole list', async () => {
    const m = await member('crediter')
    const { page, context } = await openTab(m.key, m.id, 'Credits')
    await expect.poll(() => page.getByText('No credits yet').isVisible()).toBe(true)
    for (const [name, role] of [
      ['Ann Lee', 'Producer'],
      ['Bo Kim', 'Mixing Engineer'],
    ]) {
      await page.getByLabel('Name', { exact: true }).fill(name)
      await page.getByLabel('Role', { exact: true }).fill(role)
      await page.getByRole('button', { name: 'Add credit' }).click()
    }
    await poll(async () => (await m.track()).credits).toEqual([
      { name: 'Ann Lee', role: 'Producer' },
      { name: 'Bo Kim', role: 'Mixing Engineer' },
    ])
    await page.getByRole('button', { name: 'Remove Ann Lee' }).click()
    await poll(async () => (await m.track()).credits).toEqual([{ name: 'Bo Kim', role: 'Mixing Engineer' }])
    await expect.poll(() => page.getByRole('button', { name: 'Remove Ann Lee' }).count()).toBe(0)
    // Grouped under the role's category.
    await expect.poll(() => page.getByText('Engineering', { exact: true }).isVisible()).toBe(true)
    await context.close()
  })

  it('keeps both of two quickly edited release fields while the first answer is held back', async () => {
    const m = await member('releaser')
    const { page, context, requests } = await openTab(m.key, m.id, 'Distribution')
    // Hold the first answer to a release save until told.
    let release!: () => void
    const held = new Promise<void>((ok) => (release = ok))
    let first = true
    await page.route(
      (url) => url.pathname === `/api/tracks/${m.id}`,
      async (route: Route) => {
        if (route.request().method() !== 'PATCH' || !first) return route.fallback()
        first = false
        const url = new URL(route.request().url())
        const response = await route.fetch({ url: `${stack.service.origin}${url.pathname}` })
        await held
        await route.fulfill({ response })
      },
    )
    const field = (label: string) => page.getByLabel(label, { exact: true })
    await field('Label').fill('Moon Records')
    await field('Label').press('Tab')
    await expect.poll(() => page.getByRole('status').filter({ hasText: 'Saving…' }).count()).toBe(1)
    await field('ISRC').click()
    await field('ISRC').fill('US-ABC-26-00001')
    await field('ISRC').press('Enter')
    await field('UPC').click()
    await field('UPC').pressSequentially('0123')
    release()
    await poll(async () => (await m.track()).releaseInfo).toMatchObject({ label: 'Moon Records', isrc: 'US-ABC-26-00001' })
    await expect.poll(() => page.getByRole('status').filter({ hasText: 'Saved' }).count()).toBe(1)
    // No answer replaced what was typed, nor the field still being typed in.
    expect(await field('Label').inputValue()).toBe('Moon Records')
    expect(await field('ISRC').inputValue()).toBe('US-ABC-26-00001')
    expect(await field('UPC').inputValue()).toBe('0123')
    await field('UPC').press('Enter')
    await poll(async () => (await m.track()).releaseInfo).toMatchObject({ label: 'Moon Records', isrc: 'US-ABC-26-00001', upc: '0123' })
    expect(requests.filter((r) => r === `PATCH /api/tracks/${m.id}`).length).toBeLessThanOrEqual(3)
    await context.close()
  })

  it('shows the split sums and conflicts as typed and stores the rows', async () => {
    const m = await member('splitter')
    const { page, context } = await openTab(m.key, m.id, 'Distribution')
    for (const [i, name, pct] of [
      [1, 'Ann', '60'],
      [2, 'Bo', '39.5'],
    ] as const) {
      await page.getByRole('button', { name: 'Add split' }).click()
      await page.getByLabel(`Split ${i} name`).fill(name)
      await page.getByLabel(`Split ${i} percent`).fill(pct)
      await page.getByLabel(`Split ${i} percent`).press('Enter')
    }
    await expect.poll(() => page.getByTestId('split-sums').textContent()).toBe('master 99.5% · writer 0%')
    await expect.poll(() => page.getByText('Master splits add up to 99.5% — should be 100%.').first().isVisible()).toBe(true)
    await poll(async () => (await m.track()).splits?.map((s) => [s.name, s.pct, s.side])).toEqual([
      ['Ann', 60, 'master'],
      ['Bo', 39.5, 'master'],
    ])
    await page.getByLabel('Split 2 percent').fill('40')
    await page.getByLabel('Split 2 percent').press('Enter')
    await expect.poll(() => page.getByText('Splits add up correctly.').first().isVisible()).toBe(true)
    await poll(async () => (await m.track()).splits?.map((s) => s.pct)).toEqual([60, 40])
    await context.close()
  })
})

describe('checked release data', () => {
  it('says what is wrong beside each field, keeps the values, counts only whole splits, and names problems before an export', async () => {
    const m = await member('checker')
    await stack.service.call(m.key, 'PATCH', `/api/tracks/${m.id}`, {
      splits: [
        { name: 'Ann', pct: 60, side: 'master' },
        { name: 'Bo', pct: 55, side: 'master' },
      ],
    })
    const { page, context } = await openTab(m.key, m.id, 'Distribution')
    const field = (label: string) => page.getByLabel(label, { exact: true })
    const problems = page.getByTestId('release-problem')
    for (const [label, value] of [
      ['ISRC', 'not-an-isrc'],
      ['UPC', '123'],
      ['Release date', '2025-02-30'],
      ['ISWC', 'T-034.524.680-1'],
    ]) {
      await field(label).fill(value)
      await field(label).press('Enter')
    }
    // Saved as typed all the same.
    await poll(async () => (await m.track()).releaseInfo).toMatchObject({ isrc: 'not-an-isrc', upc: '123', releaseDate: '2025-02-30', iswc: 'T-034.524.680-1' })
    await expect.poll(() => problems.allTextContents()).toEqual([
      'Write an ISRC as CC-XXX-YY-NNNNN or without hyphens.',
      'A UPC has 12 digits (an EAN 13); this has 3.',
      '2025-02-30 isn’t a day on the calendar.',
    ])
    expect(await field('ISRC').getAttribute('aria-invalid')).toBe('true')
    expect(await field('ISWC').getAttribute('aria-invalid')).toBeNull()
    // Mended in the hyphenated form, the ISRC's line goes.
    await field('ISRC').fill('US-RC1-76-07839')
    await field('ISRC').press('Enter')
    await expect.poll(() => problems.count()).toBe(2)

    // 115 % of master ownership is not ready.
    await tab(page, 'Overview').click()
    const ownership = page.getByRole('listitem').filter({ hasText: 'Ownership splits' })
    await expect.poll(() => ownership.getByLabel('Missing').count()).toBe(1)
    expect(await ownership.getByLabel('Done').count()).toBe(0)

    // A vaelo's sheet names the problems first; Cancel writes nothing, "Export anyway" writes it.
    const { vaelo } = await stack.service.call<{ vaelo: { id: string } }>(m.key, 'POST', '/api/vaelos', { name: 'Release batch', kind: 'vaelo' })
    await stack.service.call(m.key, 'PATCH', `/api/vaelos/${vaelo.id}`, { trackIds: [m.id] })
    await page.evaluate((p) => (window.location.hash = p), `/vaelo/${vaelo.id}`)
    const chooseSheet = async () => {
      await page.getByRole('button', { name: 'Export' }).click()
      await page.getByRole('menuitem', { name: 'Distributor CSV' }).click()
    }
    let downloads = 0
    page.on('download', () => downloads++)
    await chooseSheet()
    const dialog = page.getByRole('dialog', { name: '1 track needs a look' })
    await poll(() => dialog.isVisible()).toBe(true)
    expect(await dialog.getByTestId('export-problem').innerText()).toContain('Night Drive')
    for (const line of [
      'UPC “123”: A UPC has 12 digits (an EAN 13); this has 3.',
      'Release date “2025-02-30”: 2025-02-30 isn’t a day on the calendar.',
      'Master splits add up to 115% — should be 100%.',
    ]) {
      expect(await dialog.getByText(line).isVisible()).toBe(true)
    }
    await dialog.getByRole('button', { name: 'Cancel' }).click()
    await poll(() => dialog.isVisible()).toBe(false)
    expect(downloads).toBe(0)
    await chooseSheet()
    const [download] = await Promise.all([page.waitForEvent('download'), dialog.getByRole('button', { name: 'Export anyway' }).click()])
    expect(download.suggestedFilename()).toBe('release-batch-distributor.csv')
    const csv = readFileSync((await download.path())!, 'utf8')
    expect(csv).toContain('US-RC1-76-07839')
    expect(csv).toContain('2025-02-30')
    await poll(() => dialog.isVisible()).toBe(false)
    await context.close()
  }, 90_000)
})

describe('lyrics', () => {
  it('pastes, saves, stamps while playing, saves with Ctrl+S and exports LRC and text', async () => {
    const m = await member('lyricist', 30)
    const { page, context } = await openTab(m.key, m.id, 'Lyrics')
    await page.getByRole('button', { name: 'Add lyrics' }).click()
    await page.getByRole('button', { name: 'Timed', exact: true }).click()
    await page.getByRole('button', { name: 'Paste', exact: true }).click()
    await page.getByLabel('Paste lyrics').fill('  first line \n\nsecond line\nthird line')
    await page.getByRole('button', { name: 'Add lines' }).click()
    await expect.poll(() => page.getByTestId('lyric-line').count()).toBe(3)
    await expect.poll(() => page.getByTestId('lyrics-state').textContent()).toBe('unsaved')
    await page.getByRole('button', { name: 'Save', exact: true }).click()
    await expect.poll(() => page.getByTestId('lyrics-state').textContent()).toBe('edited')
    await poll(async () => (await m.lyrics())?.segments.map((s) => [s.start, s.text])).toEqual([
      [null, 'first line'],
      [null, 'second line'],
      [null, 'third line'],
    ])

    // The first line stamped at 0 (not playing), then played from there; T stamps the next.
    await page.getByRole('button', { name: 'Stamp current time' }).first().click()
    await page.getByRole('button', { name: 'Play from 0:00' }).click()
    await poll(() => page.evaluate(() => document.querySelector<HTMLAudioElement>('audio[data-vaelo-player]')?.currentTime ?? 0)).toBeGreaterThan(1)
    await page.locator('body').click({ position: { x: 5, y: 5 } })
    await page.keyboard.press('t')
    await expect.poll(() => page.getByRole('button', { name: 'Stamp current time' }).count()).toBe(1)
    // The active line follows the playhead.
    await expect.poll(() => page.locator('[data-testid="lyric-line"][data-active]').count()).toBe(1)
    await page.keyboard.press('Control+s')
    await poll(async () => (await m.lyrics())?.segments.map((s) => s.start !== null)).toEqual([true, true, false])
    const stored = (await m.lyrics())!.segments
    expect(stored[0].start).toBe(0)
    // Stamped from the player's position, which trails the element's clock by up to a tick.
    expect(stored[1].start).toBeGreaterThan(0.5)

    const exported = async (name: string) => {
      await page.getByRole('button', { name: 'Export' }).click()
      const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('menuitem', { name }).click()])
      return { file: download.suggestedFilename(), text: readFileSync((await download.path())!, 'utf8') }
    }
    const lrc = await exported('.lrc')
    expect(lrc.file).toBe('Night Drive.lrc')
    const lines = lrc.text.split('\n')
    expect(lines[0]).toBe('[00:00.00]first line')
    expect(lines[1]).toMatch(/^\[00:\d\d\.\d\d\]second line$/)
    expect(lines[2]).toBe('third line')
    expect(await exported('.txt')).toEqual({ file: 'Night Drive.txt', text: 'first line\nsecond line\nthird line' })
    await context.close()
  })

  it('asks before leaving unsaved lyrics and stays on the page when told to', async () => {
    const m = await member('leaver')
    const { page, context } = await openTab(m.key, m.id, 'Lyrics')
    await page.getByRole('button', { name: 'Add lyrics' }).click()
    await page.getByLabel('Lyrics text').fill('a line not saved')
    const asked: string[] = []
    page.on('dialog', (d) => {
      asked.push(d.message())
      void d.dismiss()
    })
    await page.evaluate(() => (window.location.hash = '/library'))
    await poll(() => asked.length).toBe(1)
    await poll(() => page.evaluate(() => window.location.hash)).toBe(`#/track/${m.id}`)
    expect(await page.getByLabel('Lyrics text').inputValue()).toBe('a line not saved')
    await context.close()
  })
})
