import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { poll, seedKey, settings, startStack, uniqueName } from './harness'

// What a new member meets first: starts without the service, failed loads, missing records.

let stack: Awaited<ReturnType<typeof startStack>>
beforeAll(async () => {
  stack = await startStack()
})
afterAll(async () => {
  await stack?.stop()
})

interface Member {
  displayName: string
  bio: string | null
  avatarColor: string
}

describe('starting without the service', () => {
  it('keeps the saved library and the profile over two starts without the service and one with it', async () => {
    const key = await stack.service.addOnboardedMember(uniqueName('keeper'), { displayName: 'Kee Per', bio: 'Mixes at night', avatarColor: '#5c3f34' })
    await stack.service.uploadTrack(key, 'Kept Song')
    const { page, context } = await stack.open()
    await seedKey(page, key)
    await page.evaluate(() => (location.hash = '#/library'))
    const song = page.getByText('Kept Song').first()
    await poll(() => song.isVisible()).toBe(true)
    // Let a minute of use pass for the cache: every entry is stale at the next start.
    await page.waitForTimeout(1500)

    await stack.service.stop()
    for (let start = 2; start <= 3; start++) {
      await page.reload()
      await poll(() => song.isVisible()).toBe(true)
      // Failed reloads must not cost the saved answers in the next snapshot.
      await page.waitForTimeout(2500)
      expect(await page.getByText('Set up your profile').count()).toBe(0)
    }

    await stack.service.start()
    await page.reload()
    await poll(() => song.isVisible()).toBe(true)
    expect(await page.getByText('Set up your profile').count()).toBe(0)
    const { user } = await stack.service.call<{ user: Member }>(key, 'GET', '/api/me')
    expect(user).toMatchObject({ displayName: 'Kee Per', bio: 'Mixes at night', avatarColor: '#5c3f34' })
    await context.close()
  })

  it('says it can’t reach the service when nothing is saved, and opens on Retry once it answers', async () => {
    const key = await stack.service.addOnboardedMember(uniqueName('newcomer'), { displayName: 'Newcomer' })
    await stack.service.stop()
    const { page, context } = await stack.open()
    await seedKey(page, key)
    await poll(() => page.getByRole('heading', { name: 'Can’t reach vaelo' }).isVisible()).toBe(true)
    expect(await page.getByText('Set up your profile').count()).toBe(0)

    await stack.service.start()
    await page.getByRole('button', { name: 'Retry' }).click()
    await poll(() => page.getByRole('heading', { level: 1 }).textContent()).toMatch(/, Newcomer\.$/)
    await context.close()
  })
})

describe('failed loads', () => {
  it('shows a failing Recents with Retry, and an empty one as empty', async () => {
    const key = await stack.service.addOnboardedMember(uniqueName('listener'))
    const track = await stack.service.uploadTrack(key, 'Heard Once')
    await stack.service.call(key, 'POST', `/api/tracks/${track.id}/play`, {})
    const { page, context } = await stack.open()
    await page.route('**/api/recents', (route) => route.fulfill({ status: 500, contentType: 'application/json', body: '{"error":"Recents are resting"}' }))
    await seedKey(page, key)
    await page.evaluate(() => (location.hash = '#/recents'))
    await poll(() => page.getByText('Couldn’t load this page').isVisible()).toBe(true)
    expect(await page.getByText('Recents are resting').isVisible()).toBe(true)
    expect(await page.getByText('Nothing played yet').count()).toBe(0)

    await page.unroute('**/api/recents')
    await page.getByRole('button', { name: 'Retry' }).click()
    await poll(() => page.getByText('Heard Once').first().isVisible()).toBe(true)
    await context.close()

    const quiet = await stack.service.addOnboardedMember(uniqueName('quiet'))
    const other = await stack.open()
    await seedKey(other.page, quiet)
    await other.page.evaluate(() => (location.hash = '#/recents'))
    await poll(() => other.page.getByText('Nothing played yet').isVisible()).toBe(true)
    expect(await other.page.getByRole('button', { name: 'Retry' }).count()).toBe(0)
    await other.context.close()
  })

  it('reads a missing track as not found, asked once', async () => {
    const key = await stack.service.addOnboardedMember(uniqueName('seeker'))
    const { page, context, requests } = await stack.open()
    await seedKey(page, key)
    await page.evaluate(() => (location.hash = '#/track/trk_missing'))
    await poll(() => page.getByText(/^Track not found/).isVisible()).toBe(true)
    expect(await page.getByText('Couldn’t load this page').count()).toBe(0)
    expect(await page.getByRole('button', { name: 'Retry' }).count()).toBe(0)
    await page.waitForTimeout(1500)
    expect(requests.filter((r) => r === 'GET /api/tracks/trk_missing')).toHaveLength(1)
    await context.close()
  })
})

describe('first look at the shell', () => {
  it('opens the upload dialog from every upload button, and copies a footer link no browser can open', async () => {
    const key = await stack.service.addOnboardedMember(uniqueName('starter'))
    const { page, context } = await stack.open()
    await seedKey(page, key)
    await poll(() => page.getByText('Upload audio to start your catalog.').isVisible()).toBe(true)
    expect(await page.getByText('1 tracks').count()).toBe(0)
    const dialog = page.getByRole('dialog', { name: 'Upload to library' })
    for (const open of [
      () => page.getByRole('button', { name: 'Upload audio' }).click(),
      () => page.getByRole('button', { name: 'Upload', exact: true }).click(),
      async () => {
        await page.getByRole('button', { name: 'Create' }).click()
        await page.getByRole('menuitem', { name: /Upload track/ }).click()
      },
    ]) {
      await open()
      await poll(() => dialog.isVisible()).toBe(true)
      await page.keyboard.press('Escape')
      await poll(() => dialog.count()).toBe(0)
    }

    // No host and no new window: the address goes to the clipboard and the member is told.
    await page.evaluate(() => (window.open = () => null))
    await page.getByRole('button', { name: 'Terms' }).click()
    await poll(() => page.getByText('Couldn’t open the link — it’s copied, paste it into your browser.').isVisible()).toBe(true)
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(`${settings.serviceOrigin.replace(/\/$/, '')}/legal/terms`)
    await context.close()
  })
})
