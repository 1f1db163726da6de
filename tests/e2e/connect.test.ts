import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { poll, settings, startStack } from './harness'

let stack: Awaited<ReturnType<typeof startStack>>
beforeAll(async () => {
  stack = await startStack()
})
afterAll(async () => {
  await stack?.stop()
})

describe('connect screen', () => {
  it('opens without a request, refuses a text without the prefix, names a rejected key', async () => {
    const { page, requests, context } = await stack.open()
    await poll(() => page.getByRole('heading', { name: 'Connect this app' }).isVisible()).toBe(true)
    expect(requests).toEqual([])

    const field = page.getByPlaceholder(`${settings.keyPrefix}…`)
    const connect = page.getByRole('button', { name: 'Connect', exact: true })
    expect(await connect.isDisabled()).toBe(true)

    await field.fill('sk_live_not_ours')
    await field.press('Enter')
    await poll(() => page.getByRole('alert').textContent()).toBe(
      `That doesn’t look like a vaelo key. It should start with “${settings.keyPrefix}”.`,
    )
    expect(requests).toEqual([])

    await field.fill(`${settings.keyPrefix}wrong`)
    await connect.click()
    await poll(() => page.getByRole('alert').textContent()).toBe(
      'That key didn’t work. Generate a fresh one in vaelo → Settings → Desktop.',
    )
    expect(requests).toEqual(['GET /api/me'])
    expect(await page.evaluate(() => localStorage.getItem('vaelo-desktop-key'))).toBeNull()
    await context.close()
  })

  it('connects with a real key, trimming its blanks', async () => {
    const key = stack.service.addMember('nova')
    const { page, context } = await stack.open()
    await page.getByPlaceholder(`${settings.keyPrefix}…`).fill(`  ${key}  `)
    await page.getByRole('button', { name: 'Connect', exact: true }).click()
    await poll(() => page.getByRole('heading', { name: 'Set up your profile' }).isVisible()).toBe(true)
    expect(await page.evaluate(() => localStorage.getItem('vaelo-desktop-key'))).toBe(key)
    await context.close()
  })

  it('reports an unreachable service', async () => {
    const { page, context } = await stack.open()
    await context.route(/\/api\/me$/, (route) => route.abort('connectionrefused'))
    await page.getByPlaceholder(`${settings.keyPrefix}…`).fill(`${settings.keyPrefix}abc`)
    await page.keyboard.press('Enter')
    await poll(() => page.getByRole('alert').textContent()).toBe(
      'Couldn’t reach vaelo. Check your internet connection and try again.',
    )
    await context.close()
  })
})
