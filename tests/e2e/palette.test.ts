import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { poll, seedKey, startStack } from './harness'

let stack: Awaited<ReturnType<typeof startStack>>
let key: string
const vaeloIds: string[] = []
beforeAll(async () => {
  stack = await startStack()
  key = await stack.service.addOnboardedMember('digger')
  // 10 tracks and 7 vaelos answer "night"; a few others do not.
  for (let i = 0; i < 10; i++) await stack.service.uploadTrack(key, i % 2 ? `Night Drive ${i}` : `Song ${i}`, i % 2 ? 'Kite Club' : 'Nightbloom')
  await stack.service.uploadTrack(key, 'Daylight', 'Kite Club')
  for (let i = 0; i < 7; i++) {
    const { vaelo } = await stack.service.call<{ vaelo: { id: string } }>(key, 'POST', '/api/vaelos', { name: `Night set ${i}` })
    vaeloIds.push(vaelo.id)
  }
  await stack.service.call(key, 'POST', '/api/vaelos', { name: 'Morning' })
})
afterAll(async () => {
  await stack?.stop()
})

describe('search palette', () => {
  it('is driven by the keyboard: 8 tracks then 5 vaelos, arrows stop at the ends, Enter opens', async () => {
    const { page, context } = await stack.open()
    await seedKey(page, key)
    await poll(() => page.getByRole('heading', { level: 1 }).textContent()).toMatch(/, Digger\.$/)

    await page.keyboard.press('Control+k')
    const field = page.getByPlaceholder('Search tracks, artists, vaelos…')
    await poll(() => field.evaluate((el) => el === document.activeElement)).toBe(true)
    expect(await page.getByRole('option').count()).toBe(0)

    await field.pressSequentially('NIGHT ')
    const options = page.getByRole('option')
    await poll(() => options.count()).toBe(13)
    const texts = await options.allTextContents()
    expect(texts.slice(0, 8).every((t) => /Night Drive|Nightbloom/.test(t))).toBe(true)
    // Vaelos in the service's list order; each row reads its name, then "<n> tracks".
    const { vaelos } = await stack.service.call<{ vaelos: { name: string }[] }>(key, 'GET', '/api/vaelos')
    const night = vaelos.filter((v) => v.name.startsWith('Night')).slice(0, 5)
    expect(texts.slice(8)).toEqual(night.map((v) => `${v.name}0 tracks`))
    expect(await options.nth(0).getAttribute('aria-selected')).toBe('true')

    // The blank typed above is part of the text, not a shortcut.
    expect(await field.inputValue()).toBe('NIGHT ')
    for (let i = 0; i < 15; i++) await field.press('ArrowDown')
    expect(await options.nth(12).getAttribute('aria-selected')).toBe('true')
    await field.press('ArrowUp')
    expect(await options.nth(11).getAttribute('aria-selected')).toBe('true')
    for (let i = 0; i < 15; i++) await field.press('ArrowUp')
    expect(await options.nth(0).getAttribute('aria-selected')).toBe('true')

    await field.press('ArrowDown')
    await field.fill('night set 4')
    expect(await options.count()).toBe(1)
    expect(await options.nth(0).getAttribute('aria-selected')).toBe('true')
    await field.press('Enter')
    await poll(() => page.url()).toMatch(new RegExp(`#/vaelo/${vaeloIds[4]}$`))
    expect(await field.isVisible()).toBe(false)

    // Toggling, Escape, no matches and the backdrop.
    await page.keyboard.press('Control+k')
    await poll(() => field.isVisible()).toBe(true)
    expect(await field.inputValue()).toBe('')
    await field.fill('zzz')
    expect(await page.getByText('No matches').isVisible()).toBe(true)
    await page.keyboard.press('Control+K')
    await poll(() => field.isVisible()).toBe(false)
    await page.getByRole('button', { name: /Search tracks, vaelos, people…/ }).click()
    await field.press('Escape')
    await poll(() => field.isVisible()).toBe(false)
    await page.keyboard.press('Meta+k')
    await page.getByTestId('palette-backdrop').click({ position: { x: 5, y: 5 } })
    await poll(() => field.isVisible()).toBe(false)
    await context.close()
  })
})
