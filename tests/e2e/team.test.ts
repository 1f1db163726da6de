import { Buffer } from 'node:buffer'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { poll, seedKey, silentWav, startStack } from './harness'

// The team's desk against the real service: an inbox a stranger sends a file to, a workspace
// with an invited admin, and an artist with their tracks.

let stack: Awaited<ReturnType<typeof startStack>>
let key: string
beforeAll(async () => {
  stack = await startStack()
  key = await stack.service.addOnboardedMember('lena', { displayName: 'Lena Lead' })
  await stack.service.call(key, 'PATCH', '/api/me', { settings: { workspacePrompted: true, workflow: 'label' } })
  await stack.service.addOnboardedMember('bob', { displayName: 'Bob Admin' })
  await stack.service.uploadTrack(key, 'Low Tide', 'Ana Demo')
  await stack.service.uploadTrack(key, 'High Tide', 'Ana Demo')
  await stack.service.uploadTrack(key, 'Someone Else', 'Other')
})
afterAll(async () => {
  await stack?.stop()
})

describe('demo inboxes', () => {
  it('collects a stranger’s WAV through the public link, plays it and saves it', async () => {
    const { page, context } = await stack.open()
    await seedKey(page, key)
    await page.goto(`${stack.docs.origin}/#/inboxes`)
    await page.getByRole('button', { name: 'New inbox' }).first().click()
    const dialog = page.getByRole('dialog', { name: 'New inbox' })
    await dialog.getByLabel('Name').fill('Summer demos')
    await dialog.getByLabel('Description').fill('House and disco, under 8 minutes <please>')
    await dialog.getByRole('button', { name: 'Create inbox' }).click()

    // The inbox's own page, with its public link.
    await poll(() => page.getByRole('heading', { name: 'Summer demos' }).isVisible()).toBe(true)
    const link = (await page.locator('code').first().getAttribute('title')) ?? ''
    expect(link).toMatch(/\/i\/[A-Za-z0-9_-]+$/)
    expect(await page.getByRole('button', { name: 'Open page' }).isVisible()).toBe(true)

    // A stranger without an account or key sends a file from their own browser.
    const stranger = await stack.browser.newContext()
    const form = await stranger.newPage()
    await form.goto(`${stack.service.origin}${new URL(link).pathname}`)
    expect(await form.locator('h1').textContent()).toBe('Summer demos')
    // The description is shown as text, never as markup.
    expect(await form.getByText('House and disco, under 8 minutes <please>').isVisible()).toBe(true)
    await form.getByLabel('Your name').fill('Ana Demo')
    await form.getByLabel('E-mail (optional)').fill('ana@example.com')
    await form.getByLabel('Note (optional)').fill('First take, rough mix.')
    await form.getByLabel(/Audio file/).setInputFiles({ name: 'first take.wav', mimeType: 'audio/wav', buffer: Buffer.from(silentWav(2)) })
    await form.getByRole('button', { name: 'Send' }).click()
    await poll(() => form.locator('h1').textContent()).toBe('Thanks — it’s in')
    await stranger.close()

    // It arrives within one reload, marked as not heard yet.
    const row = page.getByTestId('submission')
    await poll(() => row.count()).toBe(1)
    expect(await row.getByText('Ana Demo').isVisible()).toBe(true)
    expect(await row.getByRole('link', { name: 'ana@example.com' }).getAttribute('href')).toBe('mailto:ana@example.com')
    expect(await row.getByText('First take, rough mix.').isVisible()).toBe(true)
    // Its length once the file's header is read.
    await poll(() => row.textContent()).toMatch(/first take\.wav · WAV · 31 KB · 0:02/)
    expect(await row.getAttribute('data-unheard')).toBe('true')
    await page.getByRole('button', { name: /Not heard yet · 1/ }).click()
    expect(await row.count()).toBe(1)

    // It plays through the player as a "sub_" row, which marks it heard.
    await row.getByRole('button', { name: 'Play first take.wav' }).click()
    await poll(() =>
      page.evaluate(() => {
        const a = document.querySelector<HTMLAudioElement>('audio[data-vaelo-player]')
        return Boolean(a?.getAttribute('src')) && !a!.paused
      }),
    ).toBe(true)
    await poll(() => page.getByRole('button', { name: /Not heard yet · 0/ }).isVisible()).toBe(true)
    expect(await page.getByText('You’ve heard everything').isVisible()).toBe(true)
    await page.getByRole('button', { name: /All · 1/ }).click()

    // Saved to the library, then shown as saved.
    await row.getByRole('button', { name: 'Save to library' }).click()
    await poll(() => row.getByRole('link', { name: 'Saved' }).isVisible()).toBe(true)
    const { tracks } = await stack.service.call<{ tracks: { title: string; artistName: string }[] }>(key, 'GET', '/api/tracks')
    expect(tracks.some((t) => t.artistName === 'Ana Demo' && /first take/.test(t.title))).toBe(true)

    // The list shows the inbox with its link.
    await page.goto(`${stack.docs.origin}/#/inboxes`)
    const item = page.getByRole('listitem').filter({ hasText: 'Summer demos' }).first()
    await poll(() => item.textContent()).toMatch(/1 submission · newest/)
    expect(await page.getByRole('heading', { level: 1 }).textContent()).toBe('Demos')
    expect(await item.getByRole('button', { name: 'Copy link' }).isVisible()).toBe(true)
    await context.close()
  })
})

describe('workspaces', () => {
  it('creates one from the account menu, offers to switch and invites bob as admin', async () => {
    const { page, context } = await stack.open()
    await seedKey(page, key)
    await page.getByRole('button', { name: /Lena Lead/ }).click()
    await page.getByRole('menuitem', { name: 'Manage workspaces' }).click()
    await poll(() => page.getByRole('heading', { name: 'Workspaces' }).isVisible()).toBe(true)
    await page.getByRole('button', { name: 'New workspace' }).first().click()
    await page.getByRole('dialog', { name: 'New workspace' }).getByLabel('Name').fill('Kite Club A&R')
    await page.getByRole('button', { name: 'Create workspace' }).click()
    const offer = page.getByRole('dialog', { name: 'Switch to “Kite Club A&R”?' })
    await poll(() => offer.isVisible()).toBe(true)
    await offer.getByRole('button', { name: 'Not now' }).click()
    await poll(() => page.getByRole('heading', { name: 'Kite Club A&R' }).isVisible()).toBe(true)

    await page.getByRole('button', { name: 'Invite' }).click()
    const invite = page.getByRole('dialog', { name: 'Invite someone' })
    await invite.getByLabel('Username').fill('@nobody_here')
    await poll(() => invite.getByText('No member is called @nobody_here').isVisible()).toBe(true)
    expect(await invite.getByRole('button', { name: 'Invite' }).isDisabled()).toBe(true)
    await invite.getByLabel('Username').fill('@bob')
    await poll(() => invite.getByText('✓ Bob Admin').isVisible()).toBe(true)
    await invite.getByRole('button', { name: 'Admin' }).click()
    await invite.getByRole('button', { name: 'Invite' }).click()

    const people = page.getByTestId('workspace-person')
    await poll(() => people.count()).toBe(2)
    const bob = people.filter({ hasText: '@bob' })
    expect(await bob.getByText('Admin', { exact: true }).isVisible()).toBe(true)
    const { workspaces } = await stack.service.call<{ workspaces: { name: string; members: { username: string; role: string }[] }[] }>(key, 'GET', '/api/workspaces')
    expect(workspaces.find((w) => w.name === 'Kite Club A&R')?.members.map((m) => [m.username, m.role])).toEqual([
      ['lena', 'owner'],
      ['bob', 'admin'],
    ])
    await context.close()
  })
})

describe('artist roster', () => {
  it('adds an artist with a picture and lists the tracks credited to them', async () => {
    const { page, context } = await stack.open()
    await seedKey(page, key)
    await page.goto(`${stack.docs.origin}/#/artists`)
    await page.getByRole('button', { name: 'Add artist' }).first().click()
    const dialog = page.getByRole('dialog', { name: 'Add artist' })
    await dialog.getByLabel('Name', { exact: true }).fill('Ana Demo')
    await dialog.getByLabel('Bio').fill('Disco from the coast.')
    await dialog.getByLabel('Link 1 label').fill('Site')
    await dialog.getByLabel('Link 1 address').fill('ana.example.com')
    await dialog.getByLabel('Artist picture').setInputFiles({ name: 'ana.png', mimeType: 'image/png', buffer: PNG })
    await dialog.getByRole('button', { name: 'Add artist' }).click()

    await poll(() => page.getByRole('heading', { name: 'Ana Demo' }).isVisible()).toBe(true)
    expect(await page.getByText('Disco from the coast.').isVisible()).toBe(true)
    expect(await page.getByRole('link', { name: 'Site' }).getAttribute('href')).toBe('https://ana.example.com')
    const list = page.getByTestId('page')
    await poll(() => list.getByRole('link', { name: 'Low Tide', exact: true }).isVisible()).toBe(true)
    expect(await list.getByRole('link', { name: 'High Tide', exact: true }).isVisible()).toBe(true)
    expect(await list.getByRole('link', { name: 'Someone Else', exact: true }).count()).toBe(0)
    const { artists } = await stack.service.call<{ artists: { name: string; imageUrl: string | null }[] }>(key, 'GET', '/api/artists')
    expect(artists[0].imageUrl).toBeTruthy()
    await poll(() => page.locator('img').first().getAttribute('src')).toBeTruthy()
    await context.close()
  })
})

// A 2×2 PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==',
  'base64',
)
