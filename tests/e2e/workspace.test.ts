import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { poll, seedKey, startStack } from './harness'

let stack: Awaited<ReturnType<typeof startStack>>
let key: string
let workspaceId: string
beforeAll(async () => {
  stack = await startStack()
  key = await stack.service.addOnboardedMember('lead', { displayName: 'Lena Lead' })
  const { workspace } = await stack.service.call<{ workspace: { id: string } }>(key, 'POST', '/api/workspaces', { name: 'Kite Club Records' })
  workspaceId = workspace.id
  await stack.service.call(key, 'POST', '/api/vaelos', { name: 'Personal mix' })
  await stack.service.call(key, 'POST', '/api/vaelos', { name: 'Team set' }, workspaceId)
})
afterAll(async () => {
  await stack?.stop()
})

describe('workspace switch', () => {
  it('empties the cache and reloads every list under the new workspace', async () => {
    const { page, context, sent } = await stack.open()
    await seedKey(page, key)
    const sidebar = page.getByRole('navigation', { name: 'Sidebar' })
    await poll(() => sidebar.getByText('Personal mix').isVisible()).toBe(true)

    await page.getByRole('button', { name: /Lena Lead/ }).click()
    expect(await page.getByRole('menuitem', { name: /Lena Lead/ }).getByLabel('Current').isVisible()).toBe(true)
    const before = sent.length
    await page.getByRole('menuitem', { name: 'Kite Club Records' }).click()

    await poll(() => sidebar.getByText('Team set').isVisible()).toBe(true)
    expect(await sidebar.getByText('Personal mix').count()).toBe(0)
    expect(page.url()).toMatch(/#\/vaelos$/)
    expect(await page.getByRole('button', { name: /Kite Club Records\s*Workspace/ }).isVisible()).toBe(true)
    const after = sent.slice(before)
    expect(after.some((r) => r.request === 'GET /api/vaelos' && r.workspace === workspaceId)).toBe(true)
    expect(after.every((r) => r.workspace === workspaceId)).toBe(true)

    // Back to the personal space: the header goes, the personal list returns.
    await page.getByRole('button', { name: /Kite Club Records/ }).click()
    const back = sent.length
    await page.getByRole('menuitem', { name: /Lena Lead/ }).click()
    await poll(() => sidebar.getByText('Personal mix').isVisible()).toBe(true)
    expect(await sidebar.getByText('Team set').count()).toBe(0)
    expect(sent.slice(back).every((r) => r.workspace === null)).toBe(true)

    // A reload starts in the personal space: the choice is kept in memory only.
    await page.getByRole('button', { name: /Lena Lead/ }).click()
    await page.getByRole('menuitem', { name: 'Kite Club Records' }).click()
    await poll(() => sidebar.getByText('Team set').isVisible()).toBe(true)
    await page.reload()
    await poll(() => page.getByRole('button', { name: /Lena Lead\s*Personal/ }).isVisible()).toBe(true)
    await context.close()
  })
})
