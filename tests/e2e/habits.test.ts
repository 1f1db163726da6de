// What a new member met in their first hour, in Chromium against the real service: shortcuts
// behind a dialog, the create menu's new vaelo, a recipient still setting up, the sidebar's
// semantics, what the floating Feedback button leaves visible, and the library's calm empty
// values and cover buttons.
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

async function openAs(key: string, options: Parameters<typeof stack.open>[0] = {}) {
  const w = await stack.open({ viewport: { width: 1400, height: 900 }, ...options })
  await seedKey(w.page, key)
  return w
}

const go = (page: Page, path: string) => page.evaluate((p) => (location.hash = p), path)
const palette = (page: Page) => page.getByRole('dialog', { name: 'Search' })

describe('first hour', () => {
  it('leaves Ctrl K alone behind the welcome wizard, and opens the palette once the wizard is gone', async () => {
    const name = uniqueName('newbie')
    const key = stack.service.addMember(name)
    await stack.service.call(key, 'POST', '/api/auth/onboarding', { username: name, displayName: name, avatarColor: '#46553f', tosAccepted: true })
    const { page, context } = await openAs(key)
    const wizard = page.getByRole('dialog', { name: 'Welcome to vaelo' })
    await poll(() => wizard.isVisible()).toBe(true)
    await page.keyboard.press('Control+k')
    await page.waitForTimeout(200)
    expect(await palette(page).count()).toBe(0)
    // Escape answers the wizard alone; nothing waits behind it.
    await page.keyboard.press('Escape')
    await poll(() => wizard.count()).toBe(0)
    expect(await palette(page).count()).toBe(0)
    await page.keyboard.press('Control+k')
    await poll(() => palette(page).isVisible()).toBe(true)
    await page.keyboard.press('Control+k')
    await poll(() => palette(page).count()).toBe(0)
    await context.close()
  })

  it('opens the new-vaelo form from Create, over the page the member is on', async () => {
    const key = await stack.service.addOnboardedMember(uniqueName('maker'))
    const { page, context } = await openAs(key)
    await go(page, '/library')
    await page.getByRole('button', { name: 'Create' }).click()
    await page.getByRole('menuitem', { name: /^New vaelo/ }).click()
    const form = page.getByRole('dialog', { name: 'Name your vaelo' })
    await poll(() => form.isVisible()).toBe(true)
    expect(await page.evaluate(() => location.hash)).toBe('#/library')
    await form.getByLabel('Vaelo name').fill('Demo run')
    await form.getByLabel('Vaelo name').press('Enter')
    await poll(() => page.getByRole('heading', { level: 1 }).textContent()).toBe('Demo run')
    await context.close()
  })

  it('says a recipient has not finished setting up rather than that nobody is called that', async () => {
    const key = await stack.service.addOnboardedMember(uniqueName('pitcher'))
    const pending = uniqueName('rookie')
    stack.service.addMember(pending)
    await stack.service.uploadTrack(key, 'Harbor Lights')
    const { page, context } = await openAs(key)
    await go(page, '/library')
    const row = page.locator('[data-testid="track-row"]', { hasText: 'Harbor Lights' })
    await row.hover()
    await row.getByRole('button', { name: 'More' }).click()
    await page.getByRole('menuitem', { name: 'Share' }).click()
    const dialog = page.getByRole('dialog')
    await dialog.getByLabel('Username').fill(`@${pending}`)
    await dialog.getByRole('button', { name: 'Send', exact: true }).click()
    await poll(() => dialog.getByRole('alert').textContent()).toBe(`@${pending} hasn’t finished setting up their profile yet.`)
    await context.close()
  })

  it('presents the sidebar as navigation, and as a dialog only while the drawer is open', async () => {
    const key = await stack.service.addOnboardedMember(uniqueName('reader'))
    const { page, context } = await openAs(key)
    const sidebar = page.getByRole('navigation', { name: 'Sidebar' })
    await poll(() => sidebar.isVisible()).toBe(true)
    expect(await page.getByRole('dialog', { includeHidden: true }).count()).toBe(0)
    expect(await page.getByRole('complementary').count()).toBe(0)

    await page.setViewportSize({ width: 900, height: 800 })
    await poll(() => page.getByRole('button', { name: 'Open menu' }).isVisible()).toBe(true)
    expect(await page.getByRole('dialog', { includeHidden: true }).count()).toBe(0)
    await page.getByRole('button', { name: 'Open menu' }).click()
    const drawer = page.getByRole('dialog', { name: 'Menu' })
    await poll(() => drawer.isVisible()).toBe(true)
    expect(await drawer.getByRole('navigation', { name: 'Sidebar' }).isVisible()).toBe(true)
    await page.keyboard.press('Escape')
    await poll(() => page.getByRole('dialog', { includeHidden: true }).count()).toBe(0)
    await context.close()
  })
})

describe('the floating Feedback button', () => {
  it('leaves room for a field brought into view by focus, such as the track page’s tags', async () => {
    const key = await stack.service.addOnboardedMember(uniqueName('tagger'))
    const track = await stack.service.uploadTrack(key, 'Low tide')
    const { page, context } = await openAs(key, { viewport: { width: 1280, height: 560 } })
    await go(page, `/track/${track.id}`)
    const field = page.getByLabel('Add a tag')
    await poll(() => field.count()).toBe(1)
    // The field's bottom edge at the window's bottom edge, where the button floats.
    await page.evaluate(() => {
      const main = document.querySelector('[data-testid="page"]')!
      const input = document.querySelector('input[aria-label="Add a tag"]')!
      main.scrollTop += input.getBoundingClientRect().bottom - main.getBoundingClientRect().bottom
    })
    await field.focus()
    const input = (await field.boundingBox())!
    const button = (await page.getByTestId('feedback-button').boundingBox())!
    expect(input.y + input.height).toBeLessThanOrEqual(button.y)
    await context.close()
  })
})

describe('the library at a glance', () => {
  it('shows a calm empty value for a track without tempo or key, and keeps the cover buttons on one line each', async () => {
    const key = await stack.service.addOnboardedMember(uniqueName('digger'))
    await stack.service.call(key, 'PATCH', '/api/me', { settings: { workflow: 'dj' } })
    const bare = await stack.service.uploadTrack(key, 'Bare')
    await stack.service.call(key, 'PATCH', `/api/tracks/${bare.id}`, { analysisStatus: 'done' })
    const known = await stack.service.uploadTrack(key, 'Known')
    await stack.service.call(key, 'PATCH', `/api/tracks/${known.id}`, { bpm: 124, key: 'A', scale: 'minor', analysisStatus: 'done' })
    const { page, context } = await openAs(key)
    await go(page, '/library')
    const row = (title: string) => page.locator('[data-testid="track-row"]', { hasText: title })
    await poll(() => row('Bare').isVisible()).toBe(true)
    expect(await row('Bare').textContent()).not.toMatch(/- BPM|\s-\s/)
    expect(await row('Bare').getByLabel('No tempo or key yet').textContent()).toBe('—')
    expect(await row('Known').textContent()).toContain('124 BPM')

    // A cover with both buttons: each stays one line, inside the cover.
    const cover = Buffer.from(
      'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGNg+M8AAAICAQB7CYF4AAAAAElFTkSuQmCC',
      'base64',
    )
    const form = new FormData()
    form.append('file', new Blob([cover], { type: 'image/png' }), 'cover.png')
    const res = await fetch(`${stack.service.origin}/api/tracks/${known.id}/artwork`, { method: 'POST', headers: { Authorization: `Bearer ${key}` }, body: form })
    expect(res.status).toBe(200)
    await go(page, `/track/${known.id}`)
    const download = page.getByRole('button', { name: 'Download cover' })
    await poll(() => download.count()).toBe(1)
    await download.hover({ force: true })
    for (const name of ['Download cover', 'Edit artwork']) {
      const box = (await page.getByRole('button', { name }).boundingBox())!
      expect(box.height).toBeLessThanOrEqual(30)
      const art = (await page.getByRole('button', { name }).evaluate((el) => el.parentElement!.parentElement!.getBoundingClientRect().toJSON())) as DOMRect
      expect(box.x).toBeGreaterThanOrEqual(art.x)
      expect(box.x + box.width).toBeLessThanOrEqual(art.x + art.width)
    }
    await context.close()
  })
})
