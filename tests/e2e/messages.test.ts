// Conversations between three members, driven in Chromium against the real service.
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import type { Page } from 'playwright-core'
import { poll, seedKey, startStack } from './harness'

let stack: Awaited<ReturnType<typeof startStack>>
const keys: Record<string, string> = {}
beforeAll(async () => {
  stack = await startStack()
  for (const name of ['alice', 'bob', 'cyra', 'dee']) keys[name] = await stack.service.addOnboardedMember(name)
  const track = await stack.service.uploadTrack(keys.alice!, 'Low Tide', 'Alice')
  await stack.service.uploadTrack(keys.alice!, 'Night Bus', 'Alice')
  const { vaelo } = await stack.service.call<{ vaelo: { id: string } }>(keys.alice!, 'POST', '/api/vaelos', { name: 'Pitches', kind: 'vaelo' })
  await stack.service.call(keys.alice!, 'PATCH', `/api/vaelos/${vaelo.id}`, { trackIds: [track.id] })
  // Dee takes no messages once Alice's first one is in.
  await stack.service.call(keys.alice!, 'POST', '/api/messages', { toUsername: 'dee', body: 'Hello Dee' })
  await stack.service.call(keys.dee!, 'PATCH', '/api/me', { settings: { allowMessagesFrom: 'none' } })
})
afterAll(async () => {
  await stack?.stop()
})

// 1×1 PNG.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64')

interface Conv {
  id: string
  isGroup: boolean
  name: string | null
  unreadCount: number
}
const conversationsOf = async (who: string) => (await stack.service.call<{ conversations: Conv[] }>(keys[who]!, 'GET', '/api/conversations')).conversations

const messagesButton = (page: Page) => page.locator('header').getByRole('button', { name: 'Messages' })

// One window per member, signed in on first use and kept for the following tests.
const windows = new Map<string, Page>()
afterAll(async () => {
  for (const page of windows.values()) await page.context().close().catch(() => {})
})

async function windowOf(who: string, viewport?: { width: number; height: number }): Promise<Page> {
  const open = windows.get(who)
  if (open) return open
  const { page } = await stack.open({ viewport })
  page.on('dialog', (d) => void d.accept())
  await seedKey(page, keys[who]!)
  await poll(() => messagesButton(page).isVisible()).toBe(true)
  await openMessages(page)
  windows.set(who, page)
  return page
}

async function openMessages(page: Page) {
  await messagesButton(page).click()
  await poll(() => page.getByRole('heading', { name: 'Messages' }).isVisible()).toBe(true)
}

const row = (page: Page, title: string) => page.getByTestId('conversation-row').filter({ hasText: title })
const bubble = (page: Page, text: string) => page.getByTestId('message').filter({ hasText: text }).first()

let firstConversation = ''
let sentAt = 0

describe('conversations', () => {
  it('sends a song for 24 hours, a vaelo and a picture to a typed name', async () => {
    const alice = await windowOf('alice')
    await alice.getByRole('button', { name: 'New' }).click()
    const dialog = alice.getByRole('dialog')
    // A name typed without Enter is the recipient.
    await dialog.getByLabel('Recipient').fill('@bob')
    await dialog.getByLabel('Message').fill('Have a listen')
    await dialog.getByRole('button', { name: 'Song' }).click()
    await dialog.getByRole('button', { name: /Low Tide/ }).click()
    await dialog.getByRole('button', { name: '24 hours' }).click()
    await dialog.getByRole('button', { name: 'Vaelo', exact: true }).click()
    await dialog.getByRole('button', { name: /Pitches/ }).click()
    await dialog.getByLabel('Attach files').setInputFiles({ name: 'cover.png', mimeType: 'image/png', buffer: PNG })
    expect(await dialog.getByText('Vaelo · 1 track').isVisible()).toBe(true)
    sentAt = Date.now()
    await dialog.getByRole('button', { name: 'Send', exact: true }).click()
    await poll(() => dialog.isVisible()).toBe(false)
    // The new conversation opens.
    await poll(() => bubble(alice, 'Have a listen').isVisible()).toBe(true)

    const [conv] = await conversationsOf('bob')
    expect(conv).toMatchObject({ isGroup: false, unreadCount: 1 })
    firstConversation = conv!.id
    const [sent] = (await stack.service.call<{ messages: { attachments: { kind: string; accessExpiresAt?: string }[] }[] }>(keys.alice!, 'GET', `/api/conversations/${conv!.id}`)).messages
    expect(sent!.attachments.map((a) => a.kind)).toEqual(['song', 'vaelo', 'image'])
    const ends = Date.parse(sent!.attachments[0]!.accessExpiresAt!)
    expect(Math.abs(ends - sentAt - 24 * 3_600_000)).toBeLessThan(120_000)
  })

  it('shows the recipient a badge and an unread row, then the sender “ · Read”', async () => {
    const bob = await windowOf('bob')
    await poll(() => messagesButton(bob).textContent()).toBe('1')
    const aliceRow = row(bob, 'Alice')
    await poll(() => aliceRow.textContent()).toMatch(/Have a listen1$/)
    expect(await aliceRow.locator('[data-unread="true"]').textContent()).toBe('Alice')
    await aliceRow.click()
    const message = bubble(bob, 'Have a listen')
    await poll(() => message.getByText(/^expires .* · locked$/).isVisible()).toBe(true)
    await poll(() => message.getByRole('img', { name: 'cover.png' }).isVisible()).toBe(true)
    expect(await message.getByText('1 track').isVisible()).toBe(true)
    expect(await message.getByRole('button', { name: 'Play Low Tide' }).isVisible()).toBe(true)
    // Reading it clears the row and the header's badge without waiting for their polls.
    await poll(() => messagesButton(bob).textContent()).toBe('')
    await poll(() => aliceRow.locator('[data-unread="true"]').count()).toBe(0)

    // Alice's open conversation polls and shows that Bob read it.
    const alice = await windowOf('alice')
    await poll(() => alice.getByTestId('time-line').last().textContent()).toMatch(/^\d{1,2}:\d{2}\s[AP]M · Read$/)
    expect(firstConversation).not.toBe('')
  })

  it('reacts, replies, edits and deletes; links open outside; a narrow window shows one side', async () => {
    const bob = await windowOf('bob')
    await row(bob, 'Alice').click()
    const first = bubble(bob, 'Have a listen')
    await first.hover()
    await first.getByRole('button', { name: 'React' }).click()
    await bob.getByRole('menu', { name: 'React' }).getByRole('button', { name: '🔥' }).click()
    const chip = first.getByTitle('Remove your reaction')
    await poll(() => chip.textContent()).toBe('🔥')
    await chip.click()
    await poll(() => chip.count()).toBe(0)

    await first.hover()
    await first.getByRole('button', { name: 'Reply' }).click()
    expect(await bob.getByTestId('reply-bar').textContent()).toMatch(/^Replying to AliceHave a listen/)
    const composer = bob.getByLabel('Message', { exact: true })
    await composer.fill('Love it')
    // Enter that ends an input method's composition does not send.
    await composer.dispatchEvent('keydown', { key: 'Enter', keyCode: 229, isComposing: true, bubbles: true })
    expect(await composer.inputValue()).toBe('Love it')
    await composer.press('Enter')
    expect(await composer.inputValue()).toBe('')
    const answer = bubble(bob, 'Love it')
    await poll(() => answer.getByText('↳ Have a listen').isVisible()).toBe(true)
    // A new last message brings the thread to its end.
    const thread = bob.getByTestId('thread')
    await poll(() => thread.evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight)).toBeLessThan(4)

    await answer.hover()
    await answer.getByRole('button', { name: 'More' }).click()
    await bob.getByRole('menuitem', { name: 'Edit' }).click()
    await answer.getByLabel('Edit message').fill('Love it!!')
    await answer.getByLabel('Edit message').press('Enter')
    const edited = bubble(bob, 'Love it!!')
    await poll(() => edited.getByTestId('time-line').textContent()).toMatch(/ · Edited( · Read)?$/)
    await edited.hover()
    await edited.getByRole('button', { name: 'More' }).click()
    await bob.getByRole('menuitem', { name: 'Delete' }).click()
    await poll(() => bob.getByTestId('thread').getByText('This message was deleted').isVisible()).toBe(true)

    // A picture opens outside; the program stays where it is.
    const before = bob.url()
    const popup = bob.context().waitForEvent('page')
    await first.getByRole('img', { name: 'cover.png' }).click()
    await (await popup).close()
    expect(bob.url()).toBe(before)

    await bob.setViewportSize({ width: 700, height: 800 })
    expect(await bob.getByLabel('Search messages').isVisible()).toBe(false)
    await bob.getByRole('button', { name: 'Back to conversations' }).click()
    await poll(() => bob.getByLabel('Search messages').isVisible()).toBe(true)
    expect(await bob.getByText('Select a conversation').isVisible()).toBe(false)
  })

  it('makes a group of three, and a member leaves it', async () => {
    const alice = await windowOf('alice')
    await alice.getByRole('button', { name: 'New' }).click()
    const dialog = alice.getByRole('dialog')
    const to = dialog.getByLabel('Recipient')
    await to.fill('bob')
    await to.press('Enter')
    await to.fill('@cyra')
    await to.press(',')
    expect(await dialog.getByRole('heading').textContent()).toBe('New group')
    expect(await dialog.getByText('To · group').isVisible()).toBe(true)
    await dialog.getByLabel('Group name (optional)').fill('Trio')
    await dialog.getByRole('button', { name: 'Create group' }).click()
    await poll(() => dialog.isVisible()).toBe(false)
    await poll(() => alice.getByTestId('conversation-title').textContent()).toBe('Trio')
    expect(await alice.getByText('3 people').isVisible()).toBe(true)

    const cy = await windowOf('cyra')
    await row(cy, 'Trio').click()
    await cy.getByRole('button', { name: 'Leave group' }).click()
    await poll(() => row(cy, 'Trio').count()).toBe(0)
    expect((await conversationsOf('cyra')).length).toBe(0)
  })

  it('keeps a refused message, and a retry after a refused group send makes no second group', async () => {
    const alice = await windowOf('alice')
    await row(alice, 'Dee').click()
    await bubble(alice, 'Hello Dee').hover()
    await bubble(alice, 'Hello Dee').getByRole('button', { name: 'Reply' }).click()
    const composer = alice.getByLabel('Message', { exact: true })
    await composer.fill('Still there?')
    await composer.press('Enter')
    await poll(() => composer.inputValue()).toBe('Still there?')
    expect(await alice.getByTestId('reply-bar').textContent()).toMatch(/^Replying to yourself/)

    // A group whose message is refused (a listening window already over), then sent again.
    const groupsBefore = (await conversationsOf('alice')).filter((c) => c.isGroup).length
    await alice.getByRole('button', { name: 'New' }).click()
    const dialog = alice.getByRole('dialog')
    const to = dialog.getByLabel('Recipient')
    await to.fill('bob')
    await to.press('Enter')
    await to.fill('cyra')
    await dialog.getByLabel('Message').fill('For the two of you')
    await dialog.getByRole('button', { name: 'Song' }).click()
    await dialog.getByRole('button', { name: /Night Bus/ }).click()
    await dialog.getByRole('button', { name: 'Custom' }).click()
    await dialog.getByLabel('Access ends').fill('2020-01-01T10:00')
    await dialog.getByRole('button', { name: 'Create & send' }).click()
    await poll(() => dialog.getByRole('alert').textContent()).toBe('That listening window has already ended.')
    expect(await dialog.getByLabel('Message').inputValue()).toBe('For the two of you')
    await dialog.getByRole('button', { name: 'Forever' }).click()
    await dialog.getByRole('button', { name: 'Create & send' }).click()
    await poll(() => dialog.isVisible()).toBe(false)
    const groups = (await conversationsOf('alice')).filter((c) => c.isGroup)
    expect(groups.length).toBe(groupsBefore + 1)
    await poll(() => bubble(alice, 'For the two of you').isVisible()).toBe(true)
  })
})
