import { spawnSync } from 'node:child_process'
import { existsSync } from 'node:fs'
import { join } from 'node:path'
import { crc32, deflateSync } from 'node:zlib'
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

/** A small one-colour PNG, as a screenshot tool would write it. */
function png(rgb: [number, number, number], size = 8): Buffer {
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data])
    const out = Buffer.alloc(body.length + 8)
    out.writeUInt32BE(data.length, 0)
    body.copy(out, 4)
    out.writeUInt32BE(crc32(body), body.length + 4)
    return out
  }
  const header = Buffer.alloc(13)
  header.writeUInt32BE(size, 0)
  header.writeUInt32BE(size, 4)
  header.writeUInt8(8, 8) // bit depth
  header.writeUInt8(2, 9) // truecolour
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: size }, () => rgb).flat())])
  const pixels = deflateSync(Buffer.concat(Array.from({ length: size }, () => row)))
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header), chunk('IDAT', pixels), chunk('IEND', Buffer.alloc(0))])
}

type Me = { user: Record<string, unknown> & { settings?: Record<string, unknown> } }
const me = (key: string) => stack.service.call<Me>(key, 'GET', '/api/me').then((a) => a.user)

async function openAs(key: string, options: Parameters<typeof stack.open>[0] = {}) {
  const w = await stack.open(options)
  await seedKey(w.page, key)
  return w
}

async function openSettings(page: Page, section?: string) {
  await page.evaluate(() => (location.hash = '#/settings'))
  await poll(() => page.getByRole('heading', { name: 'Settings', level: 1 }).isVisible()).toBe(true)
  if (section) await page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: section, exact: true }).click()
}

const patches = (requests: string[]) => requests.filter((r) => r === 'PATCH /api/me')

describe('settings', () => {
  it('applies the theme at once, asks before unsaved edits are left, saves only what changed, switches workspace at once and keeps an avatar', async () => {
    const key = await stack.service.addOnboardedMember(uniqueName('saver'), { bio: 'Mixes at night' })
    const { page, requests, context } = await openAs(key)
    const save = page.getByRole('button', { name: 'Save changes' })
    const sections = page.getByRole('navigation', { name: 'Settings sections' })

    // Appearance applies as it is chosen, like a workspace tile: only the theme travels, the
    // page turns light, the cookie follows. There is nothing left to save.
    await openSettings(page, 'Appearance')
    expect(await save.count()).toBe(0)
    const sent = page.waitForRequest((r) => r.method() === 'PATCH' && r.url().endsWith('/api/me'))
    await page.getByRole('group', { name: 'Theme' }).getByRole('button', { name: 'Light' }).click()
    expect((await sent).postDataJSON()).toEqual({ settings: { theme: 'light' } })
    await poll(() => page.evaluate(() => document.documentElement.dataset.theme ?? null)).toBe('light')
    expect(await page.evaluate(() => document.cookie)).toContain('vaelo-theme=light')
    expect((await me(key)).settings).toMatchObject({ theme: 'light' })
    await page.getByRole('link', { name: 'Library' }).first().click()
    await poll(() => page.evaluate(() => location.hash)).toBe('#/library')
    expect(patches(requests)).toHaveLength(1)

    // An unsaved edit: leaving the page or the section asks first, in the program's dialog.
    await openSettings(page, 'Account')
    await page.getByLabel('Bio').fill('Sets at dawn')
    const ask = page.getByRole('dialog', { name: 'Leave without saving?' })
    await page.getByRole('link', { name: 'Library' }).first().click()
    await poll(() => ask.isVisible()).toBe(true)
    expect(await page.evaluate(() => location.hash)).toBe('#/settings')
    await ask.getByRole('button', { name: 'Keep editing' }).click()
    await poll(() => ask.count()).toBe(0)
    expect(await page.getByLabel('Bio').inputValue()).toBe('Sets at dawn')
    await sections.getByRole('button', { name: 'Privacy', exact: true }).click()
    await poll(() => ask.isVisible()).toBe(true)
    await ask.getByRole('button', { name: 'Discard changes' }).click()
    await poll(() => page.getByRole('group', { name: 'Profile visibility' }).isVisible()).toBe(true)
    await sections.getByRole('button', { name: 'Account', exact: true }).click()
    expect(await page.getByLabel('Bio').inputValue()).toBe('Mixes at night')
    // Nothing unsaved: leaving asks nothing.
    await page.getByRole('link', { name: 'Library' }).first().click()
    await poll(() => page.evaluate(() => location.hash)).toBe('#/library')
    expect(await ask.count()).toBe(0)
    expect(patches(requests)).toHaveLength(1)
    await openSettings(page, 'Account')

    // A cleared bio is stored as nothing at all.
    await page.getByLabel('Bio').fill('   ')
    await save.click()
    await poll(async () => (await me(key)).bio).toBeNull()

    // A blank display name is refused with the service's own words, and the edit stays.
    await page.getByLabel('Display name').fill('  ')
    await save.click()
    await poll(() => page.getByRole('alert').textContent()).toBe('Your display name can’t be empty.')
    expect(await page.getByLabel('Display name').inputValue()).toBe('  ')
    await page.getByLabel('Display name').fill('Sam Saver')
    await save.click()
    await poll(() => page.getByRole('button', { name: 'Saved' }).isVisible()).toBe(true)

    // A picture goes up at once and comes off again.
    await page.getByTestId('avatar-file').setInputFiles({ name: 'me.png', mimeType: 'image/png', buffer: png([200, 80, 40], 64) })
    await poll(() => page.getByRole('button', { name: 'Remove', exact: true }).isVisible()).toBe(true)
    expect((await me(key)).avatarUrl).toBeTruthy()
    await page.getByRole('button', { name: 'Remove', exact: true }).click()
    await poll(async () => (await me(key)).avatarUrl ?? null).toBeNull()
    await poll(() => page.getByRole('button', { name: 'Remove', exact: true }).count()).toBe(0)

    // The "DJ" tile renames the sidebar without a save.
    await page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: 'Workspace' }).click()
    await page.getByRole('button', { name: /^DJ/ }).click()
    await poll(() => page.getByRole('link', { name: 'Vaelo dig' }).first().isVisible()).toBe(true)
    expect((await me(key)).settings).toMatchObject({ workflow: 'dj', theme: 'light' })
    await context.close()
  })

  it('makes a desktop key the service accepts, shown once only', async () => {
    const name = uniqueName('keymaker')
    const key = await stack.service.addOnboardedMember(name)
    const { page, context } = await openAs(key)
    await openSettings(page, 'Desktop')
    await page.getByRole('button', { name: 'Generate desktop key' }).click()
    const field = page.getByLabel('Desktop key')
    await poll(() => field.isVisible()).toBe(true)
    const secret = await field.inputValue()
    expect((await stack.service.call<Me>(secret, 'GET', '/api/me')).user.username).toBe(name)
    // Nowhere to be found once the page has gone: not on screen, not in the saved cache.
    await page.reload()
    await openSettings(page, 'Desktop')
    await poll(() => page.getByRole('button', { name: 'Generate desktop key' }).isVisible()).toBe(true)
    expect(await page.getByLabel('Desktop key').count()).toBe(0)
    expect(await page.content()).not.toContain(secret)
    await context.close()
  })
})

describe('welcome, what’s new and the tour', () => {
  let newcomers = 0
  // A new name each time, so a test that runs again starts with a new member.
  async function newcomer(base: string) {
    const name = `${base}${++newcomers}`
    const key = stack.service.addMember(name)
    await stack.service.call(key, 'POST', '/api/auth/onboarding', { username: name, displayName: name, avatarColor: '#46553f', tosAccepted: true })
    return key
  }

  it('walks a new member through the wizard, then the announcement, and neither comes back', async () => {
    const key = await newcomer('fresh')
    const { page, context } = await openAs(key, { announcement: true })
    const wizard = page.getByRole('dialog')
    await poll(() => wizard.getByRole('heading', { name: 'Welcome to vaelo' }).isVisible()).toBe(true)
    await wizard.getByRole('button', { name: 'Get started' }).click()
    await wizard.getByRole('button', { name: /^Producer/ }).click()
    await poll(() => wizard.getByRole('heading', { name: 'A few things vaelo does' }).isVisible()).toBe(true)
    expect((await me(key)).settings).toMatchObject({ workflow: 'producer' })
    await wizard.getByRole('button', { name: 'Next' }).click()
    await wizard.getByRole('button', { name: 'Continue' }).click()

    const news = page.getByRole('dialog', { name: 'The biggest vaelo update yet' })
    await poll(() => news.isVisible()).toBe(true)
    expect((await me(key)).settings).toMatchObject({ workspacePrompted: true })
    // Reduced motion is asked for: no confetti.
    expect(await page.getByTestId('confetti').count()).toBe(0)
    await news.getByRole('button', { name: 'Let’s go' }).click()
    await poll(() => page.getByRole('dialog').count()).toBe(0)
    expect(await page.evaluate(() => localStorage.getItem('vaelo-whatsnew'))).toBe('0.8.0')

    await page.reload()
    await poll(() => page.getByRole('link', { name: 'Beats' }).first().isVisible()).toBe(true)
    await page.waitForTimeout(300)
    expect(await page.getByRole('dialog').count()).toBe(0)
    await context.close()
  })

  it('holds the announcement back while the tour runs, and walks the tour by keys', async () => {
    const key = await newcomer('tourist')
    const { page, context } = await openAs(key, { announcement: true, reducedMotion: 'no-preference' })
    const wizard = page.getByRole('dialog')
    await poll(() => wizard.getByRole('heading', { name: 'Welcome to vaelo' }).isVisible()).toBe(true)
    await wizard.getByRole('button', { name: 'Get started' }).click()
    await wizard.getByRole('button', { name: 'I\'ll decide later' }).click()
    await wizard.getByRole('button', { name: 'Next' }).click()
    await wizard.getByRole('button', { name: 'Take the tour' }).click()

    const card = page.getByTestId('tour')
    await poll(() => card.getByText('Guided tour · 1/6').isVisible()).toBe(true)
    expect(await page.getByRole('dialog', { name: 'The biggest vaelo update yet' }).count()).toBe(0)
    // The ring stands around the sidebar item beside the page, not the drawer's hidden copy.
    const ring = page.getByTestId('tour-ring')
    await poll(() => ring.count()).toBe(1)
    const item = await page.locator('[data-tour="nav-library"]:visible').first().boundingBox()
    await poll(async () => (await ring.boundingBox())?.x).toBeCloseTo((item?.x ?? 0) - 8, 0)

    for (let step = 2; step <= 6; step++) {
      await page.keyboard.press('ArrowRight')
      await poll(() => card.getByText(`Guided tour · ${step}/6`).isVisible()).toBe(true)
    }
    expect(await card.getByText('Your profile, workspaces and settings live here. Enjoy Beta 0.7.0!').isVisible()).toBe(true)
    await page.keyboard.press('Escape')
    await poll(() => card.count()).toBe(0)

    // The tour is over: now the announcement, with confetti, and from it the tour again.
    const news = page.getByRole('dialog', { name: 'The biggest vaelo update yet' })
    await poll(() => news.isVisible()).toBe(true)
    expect(await page.getByTestId('confetti').count()).toBe(1)
    await news.getByRole('button', { name: 'Take a quick tour' }).click()
    await poll(() => card.getByText('Guided tour · 1/6').isVisible()).toBe(true)
    await page.keyboard.press('ArrowLeft')
    expect(await card.getByText('Guided tour · 1/6').isVisible()).toBe(true)
    await page.keyboard.press('Escape')
    await poll(() => card.count()).toBe(0)
    expect(await page.getByRole('dialog').count()).toBe(0)
    await context.close()
  })
})

describe('feedback', () => {
  const storedReports = (): { subject: string; path: string | null; images: string[] }[] => {
    const db = join(stack.service.dataDir, 'vaelo.db')
    const out = spawnSync('sqlite3', ['-readonly', '-json', db, 'SELECT subject, path, image_keys FROM feedback ORDER BY id'], { encoding: 'utf8' })
    if (out.status !== 0) throw new Error(out.stderr)
    const rows = (out.stdout.trim() ? JSON.parse(out.stdout) : []) as { subject: string; path: string | null; image_keys: string }[]
    return rows.map((r) => ({ subject: r.subject, path: r.path, images: JSON.parse(r.image_keys) as string[] }))
  }

  it('sends a report with two pictures, and keeps the form when the service is away', async () => {
    const key = await stack.service.addOnboardedMember(uniqueName('reporter'))
    const { page, context } = await openAs(key)
    await page.getByRole('button', { name: 'Report bugs and give feedback' }).click()
    const dialog = page.getByRole('dialog', { name: 'Report a bug or share feedback' })
    const send = dialog.getByRole('button', { name: 'Send' })
    await dialog.getByPlaceholder('Subject').fill('   ')
    await dialog.getByPlaceholder('What happened? What did you expect? Steps to reproduce help a lot.').fill('The list jumps')
    expect(await send.isDisabled()).toBe(true)
    await dialog.getByPlaceholder('Subject').fill('  Scrolling  ')

    // Eight pictures and a text file chosen: six pictures stay; two are removed again.
    const shots = Array.from({ length: 8 }, (_, i) => ({ name: `shot-${i}.png`, mimeType: 'image/png', buffer: png([i * 30, 90, 200]) }))
    await page.getByTestId('feedback-images').setInputFiles([...shots, { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('hi') }])
    await poll(() => dialog.getByRole('button', { name: 'Remove image' }).count()).toBe(6)
    expect(await dialog.getByRole('button', { name: 'Add image (6/6)' }).isDisabled()).toBe(true)
    for (let i = 0; i < 4; i++) await dialog.getByRole('button', { name: 'Remove image' }).first().click()
    expect(await dialog.getByRole('button', { name: 'Add image (2/6)' }).isEnabled()).toBe(true)

    // The service is away: the form stays as it was, with the fallback text.
    await context.route(/\/api\/feedback$/, (route) => route.abort('connectionrefused'))
    await send.click()
    await poll(() => dialog.getByRole('alert').textContent()).toBe('Could not send. Please try again.')
    expect(await dialog.getByPlaceholder('Subject').inputValue()).toBe('  Scrolling  ')
    expect(await dialog.getByRole('button', { name: 'Remove image' }).count()).toBe(2)
    expect(storedReports()).toEqual([])

    // Back again: sent at once, thanked, closed by itself.
    await context.unroute(/\/api\/feedback$/)
    await send.click()
    await poll(() => dialog.getByText('Thanks, we got it.').isVisible()).toBe(true)
    await poll(() => dialog.count()).toBe(0)
    const [report] = storedReports()
    expect(report).toMatchObject({ subject: 'Scrolling', path: '/' })
    expect(report.images).toHaveLength(2)
    for (const image of report.images) expect(existsSync(join(stack.service.dataDir, 'objects', image))).toBe(true)
    await context.close()
  })
})
