// The library, vaelo pages, sidebar drops, set flow and exports in Chromium against the
// real service. One stack for the file; each test arranges its own member.
import { readFileSync } from 'node:fs'
import type { Page } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { poll, seedKey, startStack, uniqueName } from './harness'

let stack: Awaited<ReturnType<typeof startStack>>
beforeAll(async () => {
  stack = await startStack()
})
afterAll(async () => {
  await stack?.stop()
})

type Track = { id: string; title: string }
type Vaelo = { id: string; name: string; trackIds: string[] }

async function member(name: string, settings: Record<string, unknown> = {}) {
  const key = await stack.service.addOnboardedMember(uniqueName(name))
  if (Object.keys(settings).length) await stack.service.call(key, 'PATCH', '/api/me', { settings })
  const call = <T>(method: string, path: string, body?: unknown) => stack.service.call<T>(key, method, path, body)
  const track = async (title: string, fields: Record<string, unknown> = {}) => {
    const t = await stack.service.uploadTrack(key, title, (fields.artistName as string) ?? 'Nova')
    const { bpm, key: k, scale, tagIds } = fields
    if (bpm !== undefined || k !== undefined) await call('PATCH', `/api/tracks/${t.id}`, { bpm: bpm ?? null, key: k ?? null, scale: scale ?? null, analysisStatus: 'done' })
    if (tagIds) await call('PATCH', `/api/tracks/${t.id}`, { tagIds })
    return t
  }
  const tag = async (name: string, category = 'genre') => (await call<{ tag: { id: string } }>('POST', '/api/tags', { name, category })).tag.id
  const vaelo = async (name: string, trackIds: string[] = []) => {
    const v = (await call<{ vaelo: Vaelo }>('POST', '/api/vaelos', { name, kind: 'vaelo' })).vaelo
    if (trackIds.length) await call('PATCH', `/api/vaelos/${v.id}`, { trackIds })
    return v
  }
  const getVaelo = async (id: string) => (await call<{ vaelo: Vaelo }>('GET', `/api/vaelos/${id}`)).vaelo
  return { key, call, track, tag, vaelo, getVaelo }
}

async function openAt(key: string, path: string) {
  const w = await stack.open({ viewport: { width: 1400, height: 900 } })
  await seedKey(w.page, key)
  await w.page.evaluate((p) => (window.location.hash = p), path)
  return w
}

const rowIds = (page: Page) => page.locator('[data-testid="track-row"]').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-track-id')))
const patches = (requests: string[], id: string) => requests.filter((r) => r === `PATCH /api/vaelos/${id}`)

/** Dispatches a track drop on an element, as a drag from a track list would end. */
async function dropTracks(page: Page, selector: string, ids: string[], times = 1) {
  await page.evaluate(
    ({ selector, ids, times }) => {
      const target = document.querySelector(selector)!
      for (let i = 0; i < times; i++) {
        const data = new DataTransfer()
        data.setData('application/x-vaelo-tracks', JSON.stringify(ids))
        target.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: data }))
        target.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }))
      }
    },
    { selector, ids, times },
  )
}

describe('library page', () => {
  it('filters by a non-ASCII query, tags in "or", BPM from 0 and a harmonic key, and saves exactly the shown tracks as a smart vaelo', async () => {
    const m = await member('filterer')
    const house = await m.tag('House')
    const techno = await m.tag('Techno')
    const t = {
      cafe: await m.track('Café del Mar', { bpm: 124, key: 'A', scale: 'minor', tagIds: [house] }),
      cafe2: await m.track('Le Café Noir', { bpm: 0, key: 'E', scale: 'minor', tagIds: [techno] }),
      cafeNoTempo: await m.track('Café sans tempo', { tagIds: [house] }),
      cafeFar: await m.track('Café Lointain', { bpm: 120, key: 'C#', scale: 'major', tagIds: [techno] }),
      other: await m.track('Night Drive', { bpm: 124, key: 'A', scale: 'minor', tagIds: [house] }),
    }
    const { page, context } = await openAt(m.key, '/library')
    await poll(() => rowIds(page).then((ids) => ids.length)).toBe(5)

    // Nothing matches: the empty state alone shows, and the list's rows are neither seen nor
    // reached from the keyboard; the next query that matches shows its own rows.
    await page.getByLabel('Search').fill('no such track')
    await poll(() => page.getByText('No tracks match those filters.').isVisible()).toBe(true)
    expect(await page.getByRole('grid', { name: 'Tracks' }).isVisible()).toBe(false)
    expect(await page.getByRole('button', { name: 'More' }).count()).toBe(0)
    await page.getByLabel('Search').press('Tab')
    expect(await page.evaluate(() => Boolean(document.activeElement?.closest('[role="grid"][aria-label="Tracks"]')))).toBe(false)
    await page.getByLabel('Search').fill('CAFÉ')
    await poll(() => rowIds(page).then((ids) => ids.length)).toBe(4)
    expect(await page.getByRole('grid', { name: 'Tracks' }).isVisible()).toBe(true)
    await page.getByRole('button', { name: /^Filters/ }).click()
    await page.getByRole('button', { name: 'House' }).click()
    await page.getByRole('button', { name: 'Techno' }).click()
    await page.getByRole('button', { name: 'Match any' }).click()
    await page.getByLabel('BPM min').fill('0')
    await poll(() => rowIds(page).then((ids) => new Set(ids))).toEqual(new Set([t.cafe.id, t.cafe2.id, t.cafeFar.id]))
    // Harmonic is on: 8A brings 9A (E minor) and 7A, 8B along; 3B (C# major) stays out.
    await page.getByRole('button', { name: 'Any key' }).click()
    await page.getByRole('grid', { name: 'Camelot keys' }).getByRole('button', { name: /^8A/ }).click()
    await poll(() => rowIds(page).then((ids) => new Set(ids))).toEqual(new Set([t.cafe.id, t.cafe2.id]))
    await expect(page.getByTestId('filter-chips').textContent()).resolves.toContain('key 8A/9A/7A/8B')
    const shown = new Set(await rowIds(page))

    // Named in the program's own dialog, never the browser's prompt.
    const native: string[] = []
    page.on('dialog', (d) => void (native.push(d.type()), d.dismiss()))
    await page.getByRole('button', { name: 'Save as smart vaelo' }).click()
    const naming = page.getByRole('dialog', { name: 'Name this smart vaelo' })
    const field = naming.getByLabel('Smart vaelo name')
    await poll(() => field.inputValue()).toBe('Smart vaelo')
    await field.fill('Café picks')
    await naming.getByRole('button', { name: 'Create' }).click()
    await poll(() => page.url()).toMatch(/#\/vaelo\//)
    await poll(() => page.getByRole('heading', { level: 1 }).textContent()).toBe('Café picks')
    expect(native).toEqual([])
    await poll(() => rowIds(page).then((ids) => new Set(ids))).toEqual(shown)
    const id = page.url().split('/vaelo/')[1]
    const saved = await m.getVaelo(decodeURIComponent(id))
    expect(new Set(saved.trackIds)).toEqual(shown)
    await context.close()
  })

  it('selects a Shift range, tags, adds and bulk-edits it with the pickers and credits, then deletes it', async () => {
    const m = await member('selector')
    const tracks: Track[] = []
    for (const n of [1, 2, 3, 4, 5, 6]) tracks.push(await m.track(`Take ${n}`))
    const mood = await m.tag('Dreamy', 'mood')
    const target = await m.vaelo('Pitches')
    const { page, context } = await openAt(m.key, '/library')
    await poll(() => rowIds(page).then((ids) => ids.length)).toBe(6)
    const ids = await rowIds(page)
    const row = (i: number) => page.locator(`[data-track-id="${ids[i]}"]`)
    await row(1).hover()
    await row(1).getByRole('button', { name: 'Select' }).click()
    await row(3).getByRole('button', { name: 'Select' }).click({ modifiers: ['Shift'] })
    const rail = page.getByTestId('selection-rail')
    await poll(() => rail.textContent()).toContain('3 selected')
    const chosen = ids.slice(1, 4) as string[]

    await rail.getByRole('button', { name: 'Tag' }).click()
    await page.getByRole('menuitem', { name: 'Dreamy' }).click()
    await poll(() => page.getByTestId('notice').textContent()).toContain('Tagged')
    await rail.getByRole('button', { name: 'Add to' }).click()
    await page.getByRole('menuitem', { name: /Pitches/ }).click()
    await poll(async () => (await m.getVaelo(target.id)).trackIds).toEqual(chosen)

    await rail.getByRole('button', { name: 'Edit' }).click()
    const dialog = page.getByRole('dialog')
    await dialog.getByLabel('Set artist').fill('Ada Q')
    await dialog.getByLabel('Set status').selectOption('mix')
    await dialog.getByLabel('Name').fill('Lee')
    await dialog.getByLabel('Role').fill('beat maker')
    await dialog.getByLabel('Role').press('Enter')
    await poll(() => dialog.textContent()).toContain('Production')
    await dialog.getByRole('button', { name: 'Apply to 3' }).click()
    await poll(() => dialog.count()).toBe(0)
    for (const id of chosen) {
      const { track } = await m.call<{ track: { artistName: string; status: string; tagIds: string[]; credits: { name: string; role: string }[] } }>('GET', `/api/tracks/${id}`)
      expect(track).toMatchObject({ artistName: 'Ada Q', status: 'mix', tagIds: [mood], credits: [{ name: 'Lee', role: 'beat maker' }] })
    }

    page.once('dialog', (d) => {
      expect(d.message()).toBe("Delete 3 tracks? This can't be undone.")
      void d.accept()
    })
    await rail.getByRole('button', { name: 'Delete' }).click()
    await poll(() => rowIds(page).then((list) => list.length)).toBe(3)
    expect(await rail.count()).toBe(0)
    await context.close()
  })

  it('keeps the bulk edit dialog and its fields when the service refuses', async () => {
    const m = await member('refused')
    await m.track('Only one')
    const { page, context } = await openAt(m.key, '/library')
    await poll(() => rowIds(page).then((ids) => ids.length)).toBe(1)
    await page.locator('[data-testid="track-row"]').hover()
    await page.getByRole('button', { name: 'Select' }).click()
    await page.getByTestId('selection-rail').getByRole('button', { name: 'Edit' }).click()
    const dialog = page.getByRole('dialog')
    await dialog.getByLabel('Set artist').fill('x'.repeat(5000))
    await dialog.getByRole('button', { name: 'Apply to 1' }).click()
    await poll(() => dialog.getByRole('alert').count()).toBe(1)
    expect(await dialog.getByLabel('Set artist').inputValue()).toHaveLength(5000)
    await context.close()
  })
})

describe('vaelos', () => {
  it('creates a vaelo, adds songs, reorders by drag, renames it and saves release details and a folder', async () => {
    const m = await member('curator')
    const a = await m.track('Alpha')
    const b = await m.track('Bravo')
    const c = await m.track('Charlie')
    const { page, context, requests } = await openAt(m.key, '/vaelos')
    await page.getByRole('button', { name: 'New vaelo' }).first().click()
    await page.getByLabel('Vaelo name').fill('  Road trip ')
    await page.getByLabel('Vaelo name').press('Enter')
    await poll(() => page.getByRole('heading', { level: 1 }).textContent()).toBe('Road trip')
    const id = decodeURIComponent(page.url().split('/vaelo/')[1])

    await page.getByRole('button', { name: 'Add songs' }).click()
    const dialog = page.getByRole('dialog')
    for (const t of ['Alpha', 'Bravo', 'Charlie']) await dialog.getByRole('button', { name: new RegExp(t) }).click()
    await dialog.getByRole('button', { name: 'Add 3 songs' }).click()
    await poll(async () => (await m.getVaelo(id)).trackIds).toEqual([a.id, b.id, c.id])
    await poll(() => rowIds(page)).toEqual([a.id, b.id, c.id])

    // Charlie before Alpha.
    await page.locator(`[data-track-id="${c.id}"]`).dragTo(page.locator(`[data-track-id="${a.id}"]`), { targetPosition: { x: 200, y: 5 } })
    await poll(async () => (await m.getVaelo(id)).trackIds).toEqual([c.id, a.id, b.id])

    await page.getByRole('button', { name: 'Rename' }).click()
    await page.getByLabel('Name').fill('Road trip II')
    await page.getByLabel('Name').press('Enter')
    await poll(async () => (await m.getVaelo(id)).name).toBe('Road trip II')

    await page.getByRole('button', { name: 'More', exact: true }).first().click()
    await page.getByRole('menuitem', { name: 'Release details' }).click()
    await page.getByLabel('UPC').fill(' 123456789012 ')
    await page.getByLabel('UPC').press('Enter')
    await poll(async () => (await m.call<{ vaelo: { releaseInfo: Record<string, string> } }>('GET', `/api/vaelos/${id}`)).vaelo.releaseInfo).toEqual({ upc: '123456789012' })
    const before = patches(requests, id).length
    await page.getByLabel('UPC').fill('123456789012 ')
    await page.getByLabel('UPC').press('Enter')

    await page.getByRole('button', { name: 'More', exact: true }).first().click()
    await page.getByRole('menuitem', { name: 'Move to folder' }).click()
    await page.getByLabel('Folder').fill('Summer')
    await page.getByLabel('Folder').press('Enter')
    await poll(() => page.getByTestId('vaelo-summary').textContent()).toMatch(/3 tracks · \d+:\d\d · Summer$/)
    expect(patches(requests, id).length).toBe(before + 1)
    // The desktop sidebar comes first; the closed drawer keeps a second copy mounted.
    await poll(() => page.getByTestId('sidebar-folder').first().textContent()).toContain('Summer')
    await context.close()
  })

  it('sidebar drops: nothing sent when nothing changes, two drops within one round trip both kept', async () => {
    const m = await member('dropper')
    const a = await m.track('One')
    const b = await m.track('Two')
    const c = await m.track('Three')
    const v = await m.vaelo('Crate', [a.id])
    const { page, context, requests } = await openAt(m.key, '/library')
    await page.getByTestId('sidebar-vaelo').first().waitFor()
    // The desktop sidebar's item (the closed drawer keeps a second copy mounted).
    const target = '[data-testid="sidebar-vaelo"]'

    await dropTracks(page, target, [a.id])
    await poll(() => page.getByTestId('notice').textContent()).toContain('Already in Crate')
    expect(patches(requests, v.id)).toHaveLength(0)

    await page.evaluate(
      ({ target, b, c }) => {
        for (const ids of [[b], [c]]) {
          const data = new DataTransfer()
          data.setData('application/x-vaelo-tracks', JSON.stringify(ids))
          document.querySelector(target)!.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }))
        }
      },
      { target, b: b.id, c: c.id },
    )
    await poll(async () => (await m.getVaelo(v.id)).trackIds).toEqual([a.id, b.id, c.id])
    expect(patches(requests, v.id)).toHaveLength(2)
    await context.close()
  })
})

describe('dj set flow and exports', () => {
  it('shows transitions and suggestions, adds a suggestion, and downloads the set and the sheets', async () => {
    const m = await member('selecta', { workflow: 'dj' })
    const a = await m.track('Opener', { bpm: 128, key: 'A', scale: 'minor' })
    const b = await m.track('Lift, "Part 2"', { bpm: 128, key: 'E', scale: 'minor' })
    const c = await m.track('Clash', { bpm: 100, key: 'C#', scale: 'major' })
    const s = await m.track('Next up', { bpm: 103, key: 'C#', scale: 'major' })
    await m.track('Too slow', { bpm: 80, key: 'C#', scale: 'major' })
    const v = await m.vaelo('Friday set!', [a.id, b.id, c.id])
    const { page, context } = await openAt(m.key, `/vaelo/${v.id}`)
    const flow = page.getByTestId('set-flow')
    await poll(() => flow.textContent()).toContain('1/2 harmonic')
    expect(await flow.textContent()).toContain('100–128 BPM')
    expect(await page.getByTestId('transition').evaluateAll((marks) => marks.map((m) => m.getAttribute('data-harmonic')))).toEqual(['true', 'false'])
    const suggestions = page.getByTestId('mix-suggestions')
    await poll(() => suggestions.textContent()).toContain('Next up')
    expect(await suggestions.textContent()).not.toContain('Too slow')

    const [xml] = await Promise.all([
      page.waitForEvent('download'),
      (async () => {
        await flow.getByRole('button', { name: 'Sync to decks' }).click()
        await page.getByRole('menuitem', { name: 'Rekordbox XML' }).click()
      })(),
    ])
    expect(xml.suggestedFilename()).toBe('friday-set-.xml')
    const text = readFileSync((await xml.path())!, 'utf8')
    expect(text).toContain('Name="Lift, &#34;Part 2&#34;"')
    expect(text).toContain('AverageBpm="128.00" Tonality="Am"')

    await suggestions.getByRole('button', { name: 'Add Next up to the set' }).click({ force: true })
    await poll(async () => (await m.getVaelo(v.id)).trackIds).toEqual([a.id, b.id, c.id, s.id])

    const [csv] = await Promise.all([
      page.waitForEvent('download'),
      (async () => {
        await page.getByRole('button', { name: 'Export' }).click()
        await page.getByRole('menuitem', { name: 'Distributor CSV' }).click()
      })(),
    ])
    expect(csv.suggestedFilename()).toBe('friday-set--distributor.csv')
    const sheet = readFileSync((await csv.path())!, 'utf8').split('\r\n')
    expect(sheet).toHaveLength(5)
    expect(sheet[2]).toMatch(/^"Lift, ""Part 2""",Nova,/)
    await context.close()
  })
})
