import type { Page } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { poll, seedKey, settings, silentWav, startStack, uniqueName } from './harness'

// Offline as a member meets it: changes made while the service is down wait, survive a
// reload and replay in order once it answers again; stored audio follows the library.

let stack: Awaited<ReturnType<typeof startStack>>
beforeAll(async () => {
  stack = await startStack()
})
afterAll(async () => {
  await stack?.stop()
})

const OFFLINE = 'Offline - changes are saved and will sync when you reconnect'
const bar = (page: Page) => page.getByTestId('sync-status')
const barText = (page: Page) => bar(page).textContent({ timeout: 1000 }).catch(() => null)
const autoSwitch = (page: Page) => page.getByRole('switch', { name: 'Automatically download for offline' })

/** The settings page's "Desktop" section, where the offline switch lives. */
async function showDesktopSection(page: Page) {
  await page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: 'Desktop' }).click()
  await poll(() => autoSwitch(page).isVisible()).toBe(true)
}

async function openSettings(key: string) {
  const window = await stack.open()
  await seedKey(window.page, key)
  await window.page.evaluate(() => (location.hash = '#/settings'))
  await showDesktopSection(window.page)
  return window
}

describe('waiting changes', () => {
  it('wait while the service is down, survive a reload and replay in order when it answers', async () => {
    const key = await stack.service.addOnboardedMember(uniqueName('nomad'))
    const { page, context } = await openSettings(key)
    expect(await autoSwitch(page).getAttribute('aria-checked')).toBe('false')
    // Let the snapshot of this first visit be written.
    await page.waitForTimeout(1500)

    await stack.service.stop()
    await autoSwitch(page).click()
    await poll(() => barText(page)).toBe(`${OFFLINE} · 1 queued`)
    await autoSwitch(page).click()
    await poll(() => barText(page)).toBe(`${OFFLINE} · 2 queued`)
    expect(await autoSwitch(page).getAttribute('aria-checked')).toBe('false')

    await page.reload()
    await showDesktopSection(page)
    await poll(() => barText(page)).toBe(`${OFFLINE} · 2 queued`)

    // The service comes back and answers slowly: the bar says what is going on.
    const arrived: unknown[] = []
    await context.route(
      (url) => url.pathname === '/api/me',
      async (route) => {
        if (route.request().method() !== 'PATCH') return route.fallback()
        arrived.push(route.request().postDataJSON())
        await new Promise((ok) => setTimeout(ok, 1200))
        return route.fallback()
      },
    )
    await stack.service.start()
    await poll(() => barText(page)).toBe('Syncing 2 changes…')
    await poll(() => bar(page).count()).toBe(0)

    // One after the other, in the order they were made: the service holds the second.
    expect(arrived).toEqual([{ settings: { autoDownloadOffline: true } }, { settings: { autoDownloadOffline: false } }])
    const { user } = await stack.service.call<{ user: { settings: Record<string, unknown> } }>(key, 'GET', '/api/me')
    expect(user.settings.autoDownloadOffline).toBe(false)
    expect(await page.evaluate(() => localStorage.getItem('vaelo-waiting-changes'))).toBeNull()
    await context.close()
  })
})

describe('vaelo membership changes', () => {
  it('wait offline, survive a reload, replay onto the newest list, and show a vaelo deleted meanwhile', async () => {
    const key = await stack.service.addOnboardedMember(uniqueName('selector'))
    const call = <T>(method: string, path: string, body?: unknown) => stack.service.call<T>(key, method, path, body)
    const a = await stack.service.uploadTrack(key, 'Alpha')
    const b = await stack.service.uploadTrack(key, 'Bravo')
    const c = await stack.service.uploadTrack(key, 'Charlie')
    const d = await stack.service.uploadTrack(key, 'Delta')
    const set = (await call<{ vaelo: { id: string } }>('POST', '/api/vaelos', { name: 'Warm-up', kind: 'vaelo' })).vaelo
    const gone = (await call<{ vaelo: { id: string } }>('POST', '/api/vaelos', { name: 'Doomed', kind: 'vaelo' })).vaelo
    await call('PATCH', `/api/vaelos/${set.id}`, { trackIds: [a.id] })

    const { page, context } = await stack.open({ viewport: { width: 1400, height: 900 } })
    await seedKey(page, key)
    await page.evaluate(() => (location.hash = '#/library'))
    const row = (id: string) => page.locator(`[data-testid="page"] [data-track-id="${id}"]`)
    await poll(() => row(d.id).count()).toBe(1)
    await page.waitForTimeout(1500)

    // The service stops answering this window (it still runs, so another device can change things).
    const service = (url: URL) => url.origin === new URL(settings.serviceOrigin).origin
    const refuse = (route: import('playwright-core').Route) => route.abort('connectionrefused')
    await context.route(service, refuse)
    await page.evaluate(() => window.dispatchEvent(new Event('offline')))
    await poll(() => barText(page)).toBe(OFFLINE)

    const addTo = async (id: string, vaelo: string) => {
      await row(id).hover()
      await row(id).getByRole('button', { name: 'Select' }).click()
      const rail = page.getByTestId('selection-rail')
      await rail.getByRole('button', { name: 'Add to' }).click()
      await page.getByRole('menuitem', { name: new RegExp(vaelo) }).click()
      await poll(() => page.getByTestId('notice').textContent()).toContain(`Will be added to ${vaelo} when you reconnect`)
      await row(id).getByRole('button', { name: 'Deselect' }).click()
    }
    await addTo(b.id, 'Warm-up')
    await poll(() => barText(page)).toBe(`${OFFLINE} · 1 queued`)
    await addTo(c.id, 'Doomed')
    await poll(() => barText(page)).toBe(`${OFFLINE} · 2 queued`)

    // A quit: the changes come back with the window.
    await page.reload()
    await page.evaluate(() => window.dispatchEvent(new Event('offline')))
    await poll(() => barText(page)).toBe(`${OFFLINE} · 2 queued`)

    // Meanwhile, elsewhere: Delta joins the set and the other vaelo is deleted.
    await call('PATCH', `/api/vaelos/${set.id}`, { trackIds: [a.id, d.id] })
    await call('DELETE', `/api/vaelos/${gone.id}`)

    await context.unroute(service, refuse)
    await page.evaluate(() => window.dispatchEvent(new Event('online')))
    await poll(async () => (await call<{ vaelo: { trackIds: string[] } }>('GET', `/api/vaelos/${set.id}`)).vaelo.trackIds).toEqual([a.id, d.id, b.id])
    await poll(() => page.getByTestId('sync-failure').textContent()).toBe('Adding 1 track to “Doomed” couldn’t sync: The vaelo was deleted.Dismiss')
    await poll(() => bar(page).count()).toBe(0)
    expect(await page.evaluate(() => localStorage.getItem('vaelo-waiting-changes'))).toBeNull()
    await page.screenshot({ path: '/tmp/offline27-vaelo-conflict.png' })
    await page.getByTestId('sync-failure').getByRole('button', { name: 'Dismiss' }).click()
    await poll(() => page.getByTestId('sync-failure').count()).toBe(0)
    await context.close()
  })
})

interface StoredCopy {
  id: string
  type: string | null
  size: number
}

function storedCopies(page: Page): Promise<{ copies: StoredCopy[]; pinned: string[]; sources: Record<string, string> }> {
  return page.evaluate(async () => {
    const cache = await caches.open('vaelo-audio-v1')
    const copies = []
    for (const request of await cache.keys()) {
      const response = await cache.match(request)
      const blob = await response!.blob()
      copies.push({ id: decodeURIComponent(request.url.split('/').pop()!), type: response!.headers.get('Content-Type'), size: blob.size })
    }
    return {
      copies: copies.sort((a, b) => a.id.localeCompare(b.id)),
      pinned: JSON.parse(localStorage.getItem('vaelo-audio-pinned') ?? '[]'),
      sources: JSON.parse(localStorage.getItem('vaelo-audio-sources') ?? '{}'),
    }
  })
}

describe('stored audio', () => {
  it('downloads the library when asked, and fetches a pinned track again after a new version', async () => {
    const key = await stack.service.addOnboardedMember(uniqueName('keeper'))
    const first = await stack.service.uploadTrack(key, 'First light')
    const second = await stack.service.uploadTrack(key, 'Second wind')
    const { page, context } = await openSettings(key)

    await autoSwitch(page).click()
    await poll(async () => (await storedCopies(page)).pinned.sort()).toEqual([first.id, second.id].sort())
    const before = await storedCopies(page)
    expect(before.copies.map((c) => [c.id, c.type, c.size])).toEqual(
      [first.id, second.id].sort().map((id) => [id, 'audio/wav', silentWav().byteLength]),
    )

    // A new version swaps the file under the same track id.
    const form = new FormData()
    form.append('file', new Blob([silentWav(2)], { type: 'audio/wav' }), 'First light v2.wav')
    const res = await fetch(`${stack.service.origin}/api/tracks/${first.id}/versions`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${key}` },
      body: form,
    })
    expect(res.ok).toBe(true)
    // The library reloads (here: a start without its saved copy) and names the new file.
    await page.evaluate(
      () => new Promise((ok) => Object.assign(indexedDB.deleteDatabase('vaelo-desktop-cache'), { onsuccess: ok, onerror: ok, onblocked: ok })),
    )
    await page.reload()
    await poll(async () => (await storedCopies(page)).copies.find((c) => c.id === first.id)?.size).toBe(silentWav(2).byteLength)
    const after = await storedCopies(page)
    expect(after.pinned.sort()).toEqual([first.id, second.id].sort())
    expect(after.sources[first.id]).not.toBe(before.sources[first.id])
    expect(after.sources[second.id]).toBe(before.sources[second.id])
    await context.close()
  })
})

describe('played audio', () => {
  it('keeps the 80 tracks played last, and plays a stored one offline from the device', async () => {
    const key = await stack.service.addOnboardedMember(uniqueName('listener'))
    const titles = Array.from({ length: 81 }, (_, i) => `Take ${String(i).padStart(3, '0')}`)
    const ids: string[] = new Array(titles.length)
    await Promise.all(
      Array.from({ length: 6 }, async (_, lane) => {
        for (let i = lane; i < titles.length; i += 6) ids[i] = (await stack.service.uploadTrack(key, titles[i])).id
      }),
    )
    const { page, context } = await stack.open()
    await seedKey(page, key)
    await page.evaluate(() => (location.hash = '#/library'))
    const rows = page.locator('[data-testid="track-row"]')
    await poll(() => rows.count()).toBeGreaterThan(0)
    const index = () => page.evaluate(() => JSON.parse(localStorage.getItem('vaelo-audio-index') ?? '[]') as string[])
    const playerSrc = () => page.evaluate(() => document.querySelector<HTMLAudioElement>('audio[data-vaelo-player]')?.src ?? '')
    // The list draws only the rows in view: the search field brings a track's row into it, and
    // a double click on the row plays it.
    const search = page.getByLabel('Search')
    const play = async (i: number) => {
      await search.fill(titles[i])
      await poll(() => rows.evaluateAll((all) => all.map((r) => r.getAttribute('data-track-id')))).toEqual([ids[i]])
      await rows.first().dispatchEvent('dblclick')
    }

    // Play each track once, in title order: each is stored as it plays.
    for (let i = 0; i < titles.length; i++) {
      await play(i)
      await poll(async () => (await index()).includes(ids[i])).toBe(true)
    }
    const firstPlayed = ids[0]
    const kept = await index()
    expect(kept).toHaveLength(80)
    expect(new Set([...kept, firstPlayed])).toEqual(new Set(ids))
    const copies = await page.evaluate(async () => (await (await caches.open('vaelo-audio-v1')).keys()).length)
    expect(copies).toBe(80)
    await poll(playerSrc).toMatch(/^blob:/)
    const at = (id: string) => ids.indexOf(id)

    // The service goes away; the window notices with its next request.
    await stack.service.stop()
    try {
      await play(at(kept[5]))
      await poll(() => barText(page)).toBe(OFFLINE)
      await poll(playerSrc).toMatch(/^blob:/)
      const played = await playerSrc()
      await play(at(kept[7]))
      await poll(playerSrc).not.toBe(played)
      expect(await playerSrc()).toMatch(/^blob:/)

      // Not stored (played first, evicted since): the plain address, which cannot load.
      await play(at(firstPlayed))
      await poll(playerSrc).toMatch(/^http/)
      await search.fill(titles[at(kept[1])])
      await poll(() => rows.first().getAttribute('data-track-id')).toBe(kept[1])
    } finally {
      await stack.service.start()
    }
    await context.close()
  }, 300_000)
})
