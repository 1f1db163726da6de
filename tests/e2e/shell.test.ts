import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { poll, seedKey, startStack } from './harness'

let stack: Awaited<ReturnType<typeof startStack>>
let key: string
beforeAll(async () => {
  stack = await startStack()
  key = await stack.service.addOnboardedMember('nova', { displayName: 'Nova Lane' })
})
afterAll(async () => {
  await stack?.stop()
})

const themeCookie = async (page: import('playwright-core').Page) =>
  (await page.context().cookies()).find((c) => c.name === 'vaelo-theme')

describe('shell', () => {
  it('applies the member’s theme, writes the cookie and follows the system in "system" mode', async () => {
    await stack.service.call(key, 'PATCH', '/api/me', { settings: { theme: 'light' } })
    const { page, context } = await stack.open()
    await seedKey(page, key)
    await poll(() => page.evaluate(() => document.documentElement.dataset.theme ?? 'dark')).toBe('light')
    const cookie = await themeCookie(page)
    expect(cookie).toMatchObject({ value: 'light', path: '/', sameSite: 'Lax' })
    expect(cookie!.expires - Date.now() / 1000).toBeGreaterThan(31536000 - 120)

    await context.close()

    // A fresh window (the first one's cached profile is still fresh and would not reload).
    await stack.service.call(key, 'PATCH', '/api/me', { settings: { theme: 'system' } })
    const second = await stack.open()
    await second.page.emulateMedia({ colorScheme: 'dark' })
    await seedKey(second.page, key)
    await poll(async () => (await themeCookie(second.page))?.value).toBe('system')
    const applied = () => second.page.evaluate(() => document.documentElement.dataset.theme ?? 'dark')
    expect(await applied()).toBe('dark')
    await second.page.emulateMedia({ colorScheme: 'light' })
    await poll(applied).toBe('light')
    await second.page.emulateMedia({ colorScheme: 'dark' })
    await poll(applied).toBe('dark')
    await second.context.close()
    await stack.service.call(key, 'PATCH', '/api/me', { settings: { theme: 'dark' } })
  })

  it('routes by the address fragment, and forgets a stored workspace at start', async () => {
    const { page, context } = await stack.open()
    await page.evaluate(() => localStorage.setItem('vaelo-current-workspace', 'w_old'))
    await seedKey(page, key)
    await poll(() => page.getByRole('heading', { level: 1 }).textContent()).toMatch(/, Nova\.$/)
    expect(await page.evaluate(() => localStorage.getItem('vaelo-current-workspace'))).toBeNull()

    await page.getByRole('link', { name: 'Recents' }).first().click()
    await poll(() => page.getByRole('heading', { level: 1 }).textContent()).toBe('Recents')
    expect(page.url()).toMatch(/#\/recents$/)
    expect(await page.getByRole('link', { name: 'Recents' }).first().getAttribute('aria-current')).toBe('page')
    await page.goBack()
    await poll(() => page.getByRole('heading', { level: 1 }).textContent()).toMatch(/, Nova\.$/)
    await context.close()
  })

  it('puts the sidebar in a drawer below the large breakpoint', async () => {
    const { page, context } = await stack.open({ viewport: { width: 900, height: 700 } })
    await seedKey(page, key)
    const openMenu = page.getByRole('button', { name: 'Open menu' })
    await poll(() => openMenu.isVisible()).toBe(true)
    const drawerLink = page.getByRole('link', { name: 'Recents' })
    expect(await drawerLink.isVisible()).toBe(false)

    await openMenu.click()
    await poll(() => drawerLink.isVisible()).toBe(true)
    await drawerLink.click()
    await poll(() => page.getByRole('heading', { level: 1 }).textContent()).toBe('Recents')
    await poll(() => page.getByTestId('drawer-backdrop').evaluate((el) => getComputedStyle(el).opacity)).toBe('0')

    await openMenu.click()
    await poll(() => page.getByTestId('drawer-backdrop').evaluate((el) => getComputedStyle(el).opacity)).toBe('1')
    await page.getByTestId('drawer-backdrop').click({ position: { x: 850, y: 400 } })
    await poll(() => page.getByTestId('drawer-backdrop').evaluate((el) => getComputedStyle(el).opacity)).toBe('0')

    // By keyboard the open drawer is a dialog: focus moves in and stays, Escape closes it
    // and gives focus back to the menu button.
    const inDrawer = () => page.evaluate(() => !!document.activeElement?.closest('[role="dialog"][aria-label="Menu"]'))
    await openMenu.click()
    await poll(inDrawer).toBe(true)
    for (let i = 0; i < 40; i++) await page.keyboard.press('Tab')
    expect(await inDrawer()).toBe(true)
    for (let i = 0; i < 3; i++) await page.keyboard.press('Shift+Tab')
    expect(await inDrawer()).toBe(true)
    await page.keyboard.press('Escape')
    await poll(() => page.getByTestId('drawer-backdrop').evaluate((el) => getComputedStyle(el).opacity)).toBe('0')
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Open menu')

    // Growing past the breakpoint shows the fixed sidebar and hides the menu button.
    await page.setViewportSize({ width: 1300, height: 800 })
    await poll(() => openMenu.isVisible()).toBe(false)
    expect(await page.getByRole('link', { name: 'Recents' }).first().isVisible()).toBe(true)
    await context.close()
  })

  it('opens the calendar app for a member without a profile', async () => {
    const fresh = stack.service.addMember('planner')
    const { page, context } = await stack.open({ path: '/calendar.html' })
    await seedKey(page, fresh)
    await poll(() => page.getByRole('heading', { level: 1 }).textContent()).toBe('Calendar')
    expect(await page.getByRole('button', { name: 'Open vaelo →' }).isVisible()).toBe(true)
    expect(await page.getByText('Set up your profile').count()).toBe(0)
    await context.close()
  })

  it('opens from the saved snapshot when the service is gone', async () => {
    const { page, context } = await stack.open()
    await seedKey(page, key)
    await poll(() => page.getByRole('heading', { level: 1 }).textContent()).toMatch(/, Nova\.$/)
    // The snapshot is written about a second after the last change.
    await page.waitForTimeout(1800)
    await stack.service.stop()
    try {
      await page.reload()
      await poll(() => page.getByRole('heading', { level: 1 }).textContent()).toMatch(/, Nova\.$/)
      expect(await page.getByRole('button', { name: /Nova Lane/ }).isVisible()).toBe(true)
    } finally {
      await context.close()
      await stack.service.start()
    }
  })
})
