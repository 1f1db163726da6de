import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { poll, seedKey, startStack, uniqueName } from './harness'

let stack: Awaited<ReturnType<typeof startStack>>
beforeAll(async () => {
  stack = await startStack()
  await stack.service.addOnboardedMember('taken_name')
})
afterAll(async () => {
  await stack?.stop()
})

const checks = (requests: string[]) => requests.filter((r) => r.startsWith('GET /api/auth/onboarding'))

describe('profile set-up', () => {
  it('checks the username live, saves the profile, enters the shell and signs out', async () => {
    const key = stack.service.addMember('newcomer')
    const { page, requests, context } = await stack.open()
    await seedKey(page, key)
    await poll(() => page.getByRole('heading', { name: 'Set up your profile' }).isVisible()).toBe(true)

    const username = page.getByPlaceholder('username')
    const status = page.getByTestId('username-status')
    const enter = page.getByRole('button', { name: 'Enter vaelo' })

    // Too short, or with characters outside a–z 0–9 _: the hint shows at once, no request.
    for (const text of ['ab', 'ad a', 'ada.l']) {
      await username.fill(text)
      expect(await status.textContent()).toBe('3–20 · a–z 0–9 _')
    }
    await page.waitForTimeout(500)
    expect(checks(requests)).toEqual([])
    expect(await enter.isDisabled()).toBe(true)

    // Typing a name letter by letter checks once, after the typing stops.
    await username.fill('')
    await username.pressSequentially('Taken_Name', { delay: 40 })
    expect(await status.textContent()).toBe('checking…')
    await poll(() => status.textContent()).toBe('taken')
    expect(checks(requests)).toEqual(['GET /api/auth/onboarding?username=taken_name'])

    // Typed with capitals and spaces, kept in lower case and trimmed; new on every attempt.
    const name = uniqueName('nova_lane')
    await username.fill(`  ${name.replace('nova_lane', 'Nova_Lane')} `)
    await poll(() => status.textContent()).toBe('available')
    await page.getByPlaceholder('Your name or project').fill('  Nova Lane ')
    await page.getByPlaceholder('A&R · producer · label').fill('producer')
    await page.getByRole('radio', { name: 'Avatar color #5c3f34' }).click()
    expect(await enter.isDisabled()).toBe(true)
    await page.getByRole('checkbox').check()
    await enter.click()

    await poll(() => page.getByRole('heading', { name: /, Nova\.$/ }).isVisible()).toBe(true)
    // The welcome wizard greets the new member; closing it leaves the shell for this window.
    await page.getByRole('dialog', { name: 'Welcome to vaelo' }).getByRole('button', { name: 'Close' }).click()
    const me = await stack.service.call<{ user: Record<string, unknown> }>(key, 'GET', '/api/me')
    expect(me.user).toMatchObject({ username: name, displayName: 'Nova Lane', bio: 'producer', avatarColor: '#5c3f34', onboarded: true })

    // Log out from the account menu: the key and the cache go, the connect screen returns.
    await page.getByRole('button', { name: /Nova Lane/ }).click()
    await page.getByRole('menuitem', { name: 'Log out' }).click()
    await poll(() => page.getByRole('heading', { name: 'Connect this app' }).isVisible()).toBe(true)
    expect(await page.evaluate(() => localStorage.getItem('vaelo-desktop-key'))).toBeNull()
    await page.reload()
    await poll(() => page.getByRole('heading', { name: 'Connect this app' }).isVisible()).toBe(true)
    await context.close()
  })

  it('shows the service’s message when saving fails', async () => {
    const key = stack.service.addMember('second')
    const { page, context } = await stack.open()
    await seedKey(page, key)
    // Hold the live check back so the form is sent before it answers.
    await context.route(/\/api\/auth\/onboarding\?/, async (route) => {
      await new Promise((ok) => setTimeout(ok, 3000))
      await route.fallback()
    })
    await page.getByPlaceholder('username').fill('taken_name')
    await page.getByPlaceholder('Your name or project').fill('Second')
    await page.getByRole('checkbox').check()
    // The service itself refuses the name.
    await page.getByRole('button', { name: 'Enter vaelo' }).click()
    await poll(() => page.getByRole('alert').textContent()).toMatch(/\S/)
    expect(await page.getByRole('alert').textContent()).not.toBe('Could not save profile.')
    await context.close()
  })

  it('sends a saved key that the service no longer accepts back to connect, with a notice', async () => {
    const { page, context } = await stack.open()
    await seedKey(page, 'vaelo_dk_revoked')
    await poll(() => page.getByRole('alert').textContent()).toBe('Your saved key is no longer valid — reconnect with a fresh one.')
    await context.close()
  })
})
