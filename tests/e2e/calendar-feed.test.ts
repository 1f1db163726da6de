import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { poll, seedKey, startStack, uniqueName } from './harness'

let stack: Awaited<ReturnType<typeof startStack>>
beforeAll(async () => {
  stack = await startStack()
})
afterAll(async () => {
  await stack?.stop()
})

/** The feed at an address the page showed, fetched from the test's service. */
async function fetchFeed(url: string): Promise<Response> {
  return fetch(`${stack.service.origin}${new URL(url).pathname}`)
}

describe('calendar feed', () => {
  it('shows the private address with the local-machine note, copies it, and a new address ends the old one', async () => {
    const key = await stack.service.addOnboardedMember(uniqueName('planner'))
    await stack.service.call(key, 'POST', '/api/calendar', {
      title: 'Single out, finally',
      type: 'custom',
      startDate: '2025-05-09',
      client: null,
      notes: null,
      remindDaysBefore: [],
    })
    const { page } = await stack.open()
    await seedKey(page, key)
    await page.evaluate(() => (location.hash = '#/calendar'))
    await page.getByRole('button', { name: 'Subscribe in your calendar app' }).click()
    const dialog = page.getByRole('dialog', { name: 'Subscribe in your calendar app' })
    const address = dialog.getByRole('textbox', { name: 'Calendar address' })
    await poll(() => address.inputValue()).toMatch(/\/api\/calendar\/feed\/[\w-]{20,}\.ics$/)
    const first = await address.inputValue()
    await poll(() => dialog.getByText('only calendar programs on this machine can read this address').isVisible()).toBe(true)

    await dialog.getByRole('button', { name: 'Copy' }).click()
    await poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe(first)
    await poll(() => dialog.getByRole('button', { name: 'Copied' }).isVisible()).toBe(true)
    const feed = await fetchFeed(first)
    expect(feed.status).toBe(200)
    expect(await feed.text()).toContain('SUMMARY:Single out\\, finally')

    await dialog.getByRole('button', { name: 'Make a new address' }).click()
    await poll(() => address.inputValue()).not.toBe(first)
    expect((await fetchFeed(first)).status).toBe(404)
    expect((await fetchFeed(await address.inputValue())).status).toBe(200)
  })
})
