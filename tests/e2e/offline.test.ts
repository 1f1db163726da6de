import type { Page } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { poll, seedKey, silentWav, startStack } from './harness'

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

async function openSettings(key: string) {
  const window = await stack.open()
  await seedKey(window.page, key)
  await window.page.evaluate(() => (location.hash = '#/settings'))
  await poll(() => autoSwitch(window.page).isVisible()).toBe(true)
  return window
}

describe('waiting changes', () => {
  it('wait while the service is down, survive a reload and replay in order when it answers', async () => {
    const key = await stack.service.addOnboardedMember('nomad')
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
    await poll(() => autoSwitch(page).isVisible()).toBe(true)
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
    const key = await stack.service.addOnboardedMember('keeper')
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
