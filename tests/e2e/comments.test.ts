import { spawnSync } from 'node:child_process'
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { chromium, type Browser, type Page } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { CHROMIUM_FLAGS, Documents, Service, openWindow, dblclickRow, poll, seedKey, silentWav } from './harness'

// Comments, voice notes, notifications and the calendar against the real service. The browser
// has a fake microphone (a steady tone) that it may use without asking.

let docs: Documents
let service: Service
let browser: Browser
const keys: Record<string, string> = {}
const ids: Record<string, string> = {}

async function upload(key: string, title: string, seconds: number): Promise<string> {
  const form = new FormData()
  form.append('file', new Blob([silentWav(seconds)], { type: 'audio/wav' }), `${title}.wav`)
  const res = await fetch(`${service.origin}/api/tracks/upload`, { method: 'POST', headers: { Authorization: `Bearer ${key}` }, body: form })
  if (!res.ok) throw new Error(`upload → ${res.status} ${await res.text()}`)
  const { track } = (await res.json()) as { track: { id: string } }
  await service.call(key, 'PATCH', `/api/tracks/${track.id}`, { title, artistName: 'Test Artist' })
  ids[title] = track.id
  return track.id
}

async function signedIn(member: string, options: Parameters<typeof openWindow>[3] = {}) {
  const window = await openWindow(browser, docs, service, options)
  await seedKey(window.page, keys[member]!)
  return window
}

const go = (page: Page, route: string) => page.evaluate((r) => (window.location.hash = r), route)

/** A track's page with its comments in view (behind the page's Comments tab where it has tabs). */
async function openTrack(page: Page, trackId: string) {
  await go(page, `/track/${trackId}`)
  const panel = page.getByTestId('comments-panel')
  const tab = page.getByRole('tab', { name: 'Comments', exact: true })
  await panel.or(tab).first().waitFor()
  if (!(await panel.isVisible())) await tab.click()
  await panel.waitFor()
  return panel
}

type CommentRecord = { id: string; body: string; timestampSeconds: number | null; voiceUrl: string | null }
const commentsOf = async (trackId: string) =>
  (await service.call<{ comments: CommentRecord[] }>(keys.alice!, 'GET', `/api/tracks/${trackId}/comments`)).comments

beforeAll(async () => {
  docs = await new Documents().start()
  service = await new Service({ corsOrigins: [docs.origin] }).start()
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [...CHROMIUM_FLAGS, '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--autoplay-policy=no-user-gesture-required'],
  })
  keys.alice = await service.addOnboardedMember('alice')
  keys.bob = await service.addOnboardedMember('bob')
  await upload(keys.alice, 'Anchor Song', 120)
  await upload(keys.alice, 'Other Song', 120)
  await upload(keys.bob, 'Bob Demo', 2)
})
afterAll(async () => {
  await browser?.close().catch(() => {})
  await service?.dispose()
  await docs?.stop()
})

describe('comments', () => {
  it('anchors a note only while this track plays, and keeps a refused note in the field', async () => {
    const { page, context } = await signedIn('alice', { path: `/#/track/${ids['Anchor Song']}` })
    const panel = await openTrack(page, ids['Anchor Song']!)
    await panel.getByText('Leave a note. Anchor it to a moment by playing the track, or just comment on the whole song.').waitFor()
    const chip = panel.getByTestId('comment-anchor')
    expect(await chip.textContent()).toBe('No time')
    expect(await chip.isDisabled()).toBe(true)
    expect(await chip.getAttribute('title')).toBe('Play this track to anchor a note to a moment')

    const field = panel.getByPlaceholder('Add a note…')
    await field.fill('  Whole song note  ')
    await field.press('Enter')
    await poll(async () => (await commentsOf(ids['Anchor Song']!)).map((c) => [c.body, c.timestampSeconds])).toEqual([['Whole song note', null]])
    await poll(() => panel.getByTestId('comment').count()).toBe(1)

    // Another track playing: still no time.
    await go(page, '/library')
    await dblclickRow(page, 'Other Song')
    await poll(() => page.getByTestId('player-title').textContent()).toBe('Other Song')
    await openTrack(page, ids['Anchor Song']!)
    await panel.getByPlaceholder('Add a note…').fill('While another plays')
    await panel.getByRole('button', { name: 'Post comment' }).click()
    await poll(async () => (await commentsOf(ids['Anchor Song']!)).find((c) => c.body === 'While another plays')?.timestampSeconds).toBeNull()

    // This track playing: the chip runs with the player and the note takes the moment of posting.
    await go(page, '/library')
    await dblclickRow(page, 'Anchor Song')
    await poll(() => page.getByTestId('player-title').textContent()).toBe('Anchor Song')
    await openTrack(page, ids['Anchor Song']!)
    await poll(() => chip.textContent()).toMatch(/^0:0[1-9]$/)
    expect(await chip.getAttribute('title')).toBe('Toggle timestamp on this note')
    await panel.getByPlaceholder('Add a note…').fill('At a moment')
    await panel.getByRole('button', { name: 'Post comment' }).click()
    await poll(async () => (await commentsOf(ids['Anchor Song']!)).find((c) => c.body === 'At a moment')?.timestampSeconds ?? -1).toBeGreaterThan(0.5)
    await poll(() => panel.getByTestId('comment').filter({ hasText: 'At a moment' }).getByRole('button', { name: /^0:0\d$/ }).count()).toBe(1)
    // A voice note takes the moment its recording began, not the one it stopped at.
    await panel.getByRole('button', { name: 'Record voice note' }).click()
    await poll(() => panel.getByTestId('recording-elapsed').textContent()).toBe('0:03')
    await panel.getByRole('button', { name: 'Stop recording' }).click()
    const [m, sec] = (await chip.textContent())!.split(':').map(Number)
    const stoppedAt = m * 60 + sec
    await poll(async () => (await commentsOf(ids['Anchor Song']!)).filter((c) => c.voiceUrl).length).toBe(1)
    const voice = (await commentsOf(ids['Anchor Song']!)).find((c) => c.voiceUrl)!
    expect(voice.body).toBe('')
    expect(voice.timestampSeconds).toBeGreaterThan(0.5)
    expect(voice.timestampSeconds!).toBeLessThan(stoppedAt - 1.5)

    // Toggled off: the whole song.
    await chip.click()
    expect(await chip.textContent()).toBe('No time')

    // The service refuses one note: the text comes back into the field.
    await page.route('**/api/tracks/*/comments', (route) =>
      route.request().method() === 'POST'
        ? route.fulfill({ status: 500, contentType: 'application/json', body: '{"error":"Try again."}' })
        : route.fallback(),
    )
    await field.fill('Refused note')
    await field.press('Enter')
    await poll(() => field.inputValue()).toBe('Refused note')
    await page.unroute('**/api/tracks/*/comments')

    // Deleting the member's own note.
    await panel.getByTestId('comment').filter({ hasText: 'While another plays' }).getByRole('button', { name: 'Delete comment' }).click()
    await poll(async () => (await commentsOf(ids['Anchor Song']!)).map((c) => c.body)).toEqual(['Whole song note', 'At a moment', ''])

    // An anchored time starts this track alone when another is playing, at that moment.
    await go(page, '/library')
    await dblclickRow(page, 'Other Song')
    await poll(() => page.getByTestId('player-title').textContent()).toBe('Other Song')
    await openTrack(page, ids['Anchor Song']!)
    const moment = (await commentsOf(ids['Anchor Song']!)).find((c) => c.body === 'At a moment')!.timestampSeconds!
    await panel.getByTestId('comment').filter({ hasText: 'At a moment' }).getByRole('button', { name: /^0:0\d$/ }).click()
    await poll(() => page.getByTestId('player-title').textContent()).toBe('Anchor Song')
    await poll(async () => {
      const [m, sec] = (await chip.textContent())!.split(':').map(Number)
      return m * 60 + sec >= Math.floor(moment)
    }).toBe(true)
    await context.close()
  })

  it('records a voice note from the microphone, sends its real type and releases the microphone', async () => {
    const { page, context } = await openWindow(browser, docs, service)
    // Every microphone stream the page opens, to see that each is let go.
    await context.addInitScript(() => {
      const w = window as unknown as { streams: MediaStream[] }
      w.streams = []
      const open = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices)
      navigator.mediaDevices.getUserMedia = async (c) => {
        const s = await open(c)
        w.streams.push(s)
        return s
      }
    })
    await seedKey(page, keys.alice!)
    const live = () =>
      page.evaluate(() => (window as unknown as { streams: MediaStream[] }).streams.map((s) => s.getTracks().map((t) => t.readyState).join()))
    const panel = await openTrack(page, ids['Other Song']!)
    const parts: string[] = []
    page.on('request', (r) => {
      if (r.method() === 'POST' && r.url().includes('/comments')) parts.push(r.postDataBuffer()?.subarray(0, 2000).toString('latin1') ?? '')
    })
    // Cancelled: nothing is sent and the microphone is let go.
    await panel.getByRole('button', { name: 'Record voice note' }).click()
    await panel.getByRole('button', { name: 'Stop recording' }).waitFor()
    await panel.getByRole('button', { name: 'Cancel recording' }).click()
    await panel.getByRole('button', { name: 'Record voice note' }).waitFor()
    expect(await live()).toEqual(['ended'])
    expect(parts).toHaveLength(0)

    await panel.getByRole('button', { name: 'Record voice note' }).click()
    await poll(() => panel.getByTestId('recording-elapsed').textContent()).toBe('0:02')
    await panel.getByRole('button', { name: 'Stop recording' }).click()
    await poll(async () => (await commentsOf(ids['Other Song']!)).filter((c) => c.voiceUrl).length).toBe(1)
    expect(parts).toHaveLength(1)
    expect(parts[0]).toMatch(/name="voice"; filename="voice\.webm"\r\nContent-Type: audio\/webm;codecs=opus/)
    await poll(() => panel.locator('audio').count()).toBe(1)
    expect(await live()).toEqual(['ended', 'ended'])

    // Leaving the page while recording lets the microphone go too.
    await panel.getByRole('button', { name: 'Record voice note' }).click()
    await panel.getByRole('button', { name: 'Stop recording' }).waitFor()
    await go(page, '/library')
    await poll(() => live()).toEqual(['ended', 'ended', 'ended'])

    const [note] = (await commentsOf(ids['Other Song']!)).filter((c) => c.voiceUrl)
    expect(note.timestampSeconds).toBeNull()
    const audio = await fetch(new URL(note.voiceUrl!, service.origin)).then(async (r) => Buffer.from(await r.arrayBuffer()))
    const dir = mkdtempSync(join(tmpdir(), 'vaelo-voice-'))
    try {
      const file = join(dir, 'voice.webm')
      writeFileSync(file, audio)
      const probe = spawnSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type,codec_name', '-of', 'json', file], { encoding: 'utf8' })
      expect(probe.status).toBe(0)
      const streams = (JSON.parse(probe.stdout) as { streams: { codec_type: string; codec_name: string }[] }).streams
      expect(streams).toEqual([expect.objectContaining({ codec_type: 'audio', codec_name: 'opus' })])
      const decoded = spawnSync('ffmpeg', ['-v', 'error', '-i', file, '-f', 'null', '-'], { encoding: 'utf8' })
      expect(decoded.status).toBe(0)
    } finally {
      rmSync(dir, { recursive: true, force: true })
    }
    await context.close()
  })
})

describe('notifications', () => {
  async function shareWithAlice(trackId: string) {
    const { share } = await service.call<{ share: { slug: string } }>(keys.bob!, 'POST', '/api/shares', {
      targetType: 'track',
      targetId: trackId,
      toUsername: 'alice',
      permission: 'stream',
    })
    return share.slug
  }

  it('pops up only what arrives after the first load, once per window, and the bell counts it', async () => {
    await shareWithAlice(ids['Bob Demo']!) // arrived while the program was closed
    const { page, context } = await signedIn('alice')
    await page.clock.install()
    await page.reload()
    const bell = page.getByRole('button', { name: 'Notifications' })
    await poll(() => page.getByTestId('bell-badge').textContent()).toBe('1')
    await poll(() => page.evaluate(() => JSON.parse(localStorage.getItem('vaelo-toast-seen') ?? '[]').length)).toBe(1)
    expect(await page.getByTestId('toast').count()).toBe(0)

    const second = await upload(keys.bob!, 'Bob Second', 1)
    const slug = await shareWithAlice(second)
    await page.clock.fastForward(31_000)
    const toast = page.getByTestId('toast')
    await toast.hover() // held open while the pointer rests on it
    expect(await toast.textContent()).toMatch(/shared “Bob Second” with you/)
    await poll(() => page.getByTestId('bell-badge').textContent()).toBe('2')

    // The pop-up leads to the received item and marks only that notification read.
    await toast.getByRole('button', { name: /Bob Second/ }).click()
    await poll(() => page.evaluate(() => window.location.hash)).toBe(`#/shared/${slug}`)
    await poll(() => page.getByTestId('bell-badge').textContent()).toBe('1')

    // A reload does not pop up what this window has seen.
    // (The saved cache may hold the count from just before the click until the next poll.)
    await page.reload()
    await page.getByRole('button', { name: 'Notifications' }).waitFor()
    await page.clock.fastForward(31_000)
    await poll(() => page.getByTestId('bell-badge').textContent()).toBe('1')
    expect(await page.getByTestId('toast').count()).toBe(0)

    // Opening the bell marks the rest read.
    await bell.click()
    const panel = page.getByRole('menu', { name: 'Notifications' })
    await poll(() => panel.getByRole('menuitem').count()).toBe(2)
    await poll(() => page.getByTestId('bell-badge').count()).toBe(0)
    await panel.getByRole('menuitem').filter({ hasText: 'Bob Demo' }).click()
    await poll(() => page.evaluate(() => window.location.hash)).toMatch(/^#\/shared\/[^/]+$/)
    await context.close()
  })

  it('closes a pop-up by itself after 3 seconds', async () => {
    const { page, context } = await signedIn('alice')
    await page.clock.install()
    await page.reload()
    await page.getByRole('button', { name: 'Notifications' }).waitFor()
    await poll(() => page.evaluate(() => localStorage.getItem('vaelo-toast-seen') !== null)).toBe(true)
    await page.waitForLoadState('networkidle')
    const third = await upload(keys.bob!, 'Bob Third', 1)
    await shareWithAlice(third)
    await page.clock.fastForward(31_000)
    await page.getByTestId('toast').waitFor()
    await page.mouse.move(5, 5)
    await page.clock.fastForward(3_100)
    await poll(() => page.getByTestId('toast').count()).toBe(0)
    await context.close()
  })
})

describe('calendar', () => {
  type EventRecord = { id: string; title: string; type: string; startDate: string; remindDaysBefore: number[] }
  const events = async () => (await service.call<{ events: EventRecord[] }>(keys.alice!, 'GET', '/api/calendar')).events

  it('adds, edits, filters and deletes entries; "Today" is the local day at 23:30 in UTC−8', async () => {
    const kept = (
      await service.call<{ event: EventRecord }>(keys.alice!, 'POST', '/api/calendar', {
        title: 'Two reminders',
        type: 'deadline',
        startDate: '2025-03-20',
        client: null,
        notes: null,
        remindDaysBefore: [7, 1],
      })
    ).event
    const window = await openWindow(browser, docs, service, { timezoneId: 'America/Los_Angeles' })
    const { page, context } = window
    // 23:30 on Tuesday 4 March in Los Angeles is already the 5th in UTC.
    await page.clock.setFixedTime(new Date('2025-03-05T07:30:00Z'))
    await seedKey(page, keys.alice!)
    await go(page, '/calendar')
    const view = page.getByTestId('calendar-view')
    await view.getByRole('heading', { name: 'March 2025' }).waitFor()
    expect(await page.evaluate(() => Intl.DateTimeFormat().resolvedOptions().timeZone)).toBe('America/Los_Angeles')
    expect(await view.locator('[aria-current="date"]').locator('xpath=../..').getAttribute('data-day')).toBe('2025-03-04')
    expect(await view.locator('[data-day]').count()).toBe(42)

    // Add on today.
    await view.getByRole('button', { name: 'Event', exact: true }).click()
    const dialog = page.getByRole('dialog', { name: 'New event' })
    await dialog.getByLabel('Title').fill('Tour kickoff')
    await dialog.getByRole('button', { name: 'Touring' }).click()
    await dialog.getByLabel('Client / artist (optional)').fill('  ')
    await dialog.getByRole('button', { name: 'Add', exact: true }).click()
    await dialog.waitFor({ state: 'detached' })
    const cell = view.locator('[data-day="2025-03-04"]')
    await poll(() => cell.getByTestId('calendar-entry').textContent()).toBe('Tour kickoff')
    expect((await events()).find((e) => e.title === 'Tour kickoff')).toMatchObject({ type: 'tour', startDate: '2025-03-04', client: null, remindDaysBefore: [] })

    // Edit: the title changes; an entry's several reminders survive an edit that leaves them alone.
    await cell.getByTestId('calendar-entry').click()
    const editor = page.getByRole('dialog', { name: 'Edit event' })
    await editor.getByLabel('Title').fill('Tour kickoff show')
    await editor.getByRole('combobox').selectOption({ label: '1 week' })
    await editor.getByRole('button', { name: 'Save' }).click()
    await editor.waitFor({ state: 'detached' })
    await poll(() => cell.getByTestId('calendar-entry').textContent()).toBe('Tour kickoff show')
    expect((await events()).find((e) => e.title === 'Tour kickoff show')?.remindDaysBefore).toEqual([7])
    await view.locator('[data-day="2025-03-20"]').getByTestId('calendar-entry').click()
    await editor.getByLabel('Notes (optional)').fill('bring stems')
    await editor.getByRole('button', { name: 'Save' }).click()
    await editor.waitFor({ state: 'detached' })
    await poll(async () => (await events()).find((e) => e.id === kept.id)?.remindDaysBefore).toEqual([7, 1])

    // Hiding a type removes its entries from both views.
    const types = view.getByRole('group', { name: 'Types' })
    await types.getByRole('button', { name: 'Touring' }).click()
    await poll(() => cell.getByTestId('calendar-entry').count()).toBe(0)
    await view.getByRole('button', { name: 'agenda', exact: true }).click()
    await poll(() => view.getByTestId('agenda').textContent()).toMatch(/Two reminders.*Thu, Mar 20/)
    expect(await view.getByTestId('agenda').textContent()).not.toContain('Tour kickoff')
    await types.getByRole('button', { name: 'Touring' }).click()
    await poll(() => view.getByTestId('agenda').textContent()).toMatch(/^Tour kickoff showTue, Mar 4/)
    await view.getByRole('button', { name: 'month', exact: true }).click()

    // Months move and "Today" comes back.
    await view.getByRole('button', { name: 'Next month' }).click()
    await view.getByRole('heading', { name: 'April 2025' }).waitFor()
    await view.getByRole('button', { name: 'Today' }).click()
    await view.getByRole('heading', { name: 'March 2025' }).waitFor()

    // Delete.
    await cell.getByTestId('calendar-entry').click()
    await editor.getByRole('button', { name: 'Delete' }).click()
    await editor.waitFor({ state: 'detached' })
    await poll(() => cell.getByTestId('calendar-entry').count()).toBe(0)
    expect((await events()).map((e) => e.title)).toEqual(['Two reminders'])
    await context.close()
  })

  it('opens in the calendar app’s own window with the Google status asked with the key alone', async () => {
    const { page, context } = await openWindow(browser, docs, service, { path: '/calendar.html' })
    const google: { auth: string | null; workspace: string | null; cookie: string | null }[] = []
    page.on('request', async (r) => {
      if (r.url().includes('/api/google/status'))
        google.push({ auth: await r.headerValue('authorization'), workspace: await r.headerValue('x-vaelo-workspace'), cookie: await r.headerValue('cookie') })
    })
    await seedKey(page, keys.alice!)
    await page.getByRole('button', { name: 'Open vaelo →' }).waitFor()
    const view = page.getByTestId('calendar-view')
    await view.getByRole('heading', { name: /^[A-Z][a-z]+ \d{4}$/ }).waitFor()
    const connect = view.getByRole('link', { name: 'Connect Google' })
    await connect.waitFor()
    expect(await connect.getAttribute('target')).toBe('_blank')
    expect(google).toHaveLength(1)
    expect(google[0]).toEqual({ auth: `Bearer ${keys.alice}`, workspace: null, cookie: null })
    // The connect page opens outside the window; the calendar stays.
    const popup = context.waitForEvent('page')
    await connect.click()
    expect((await popup).url()).toContain('/api/google/connect')
    expect(page.url()).toContain('/calendar.html')
    await (await popup).close()

    // Connected: the e-mail in the tooltip; pressing disconnects and shows the link again.
    await page.route('**/api/google/status', (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', headers: { 'Access-Control-Allow-Origin': '*' }, body: '{"connected":true,"email":"alice@example.com"}' }),
    )
    const disconnects: string[] = []
    page.on('request', (r) => {
      if (r.url().includes('/api/google/disconnect')) disconnects.push(r.method())
    })
    await page.reload()
    const synced = page.getByRole('button', { name: 'Google synced' })
    await synced.waitFor()
    expect(await synced.getAttribute('title')).toBe('Synced with alice@example.com — click to disconnect')
    await synced.click()
    await page.getByRole('link', { name: 'Connect Google' }).waitFor()
    await poll(() => disconnects).toEqual(['POST'])
    await context.close()
  })
})

describe('comment notifications', () => {
  it('tells the owner and the other commenters: the owner lands on the Comments tab at the moment, a recipient on the share', async () => {
    const trackId = await upload(keys.alice!, 'Feedback Song', 20)
    const { share } = await service.call<{ share: { slug: string } }>(keys.alice!, 'POST', '/api/shares', {
      targetType: 'track',
      targetId: trackId,
      toUsername: 'bob',
      permission: 'stream',
    })
    await service.call(keys.bob!, 'POST', `/api/tracks/${trackId}/comments`, { body: 'Kick is late here', timestampSeconds: 4 })

    const a = await signedIn('alice')
    await a.page.getByRole('button', { name: 'Notifications' }).click()
    const item = a.page.getByRole('menu', { name: 'Notifications' }).getByRole('menuitem').filter({ hasText: '@bob commented on “Feedback Song”' })
    await poll(() => item.count()).toBe(1)
    expect(await item.textContent()).toContain('0:04 · Kick is late here')
    await item.click()
    await poll(() => a.page.evaluate(() => window.location.hash)).toBe(`#/track/${trackId}?tab=comments&at=4`)
    await poll(() => a.page.getByRole('tab', { name: 'Comments', exact: true }).getAttribute('aria-selected')).toBe('true')
    await poll(() => a.page.getByTestId('player-title').textContent()).toBe('Feedback Song')
    // Cued at the comment's moment (the chip follows the player from there).
    await poll(async () => /^0:0[4-7]$/.test((await a.page.getByTestId('comment-anchor').textContent()) ?? '')).toBe(true)

    // The owner's reply reaches bob, who is led to the share he commented on.
    await service.call(keys.alice!, 'POST', `/api/tracks/${trackId}/comments`, { body: 'Nudged it, listen again', timestampSeconds: null })
    const b = await signedIn('bob')
    await b.page.getByRole('button', { name: 'Notifications' }).click()
    const reply = b.page.getByRole('menu', { name: 'Notifications' }).getByRole('menuitem').filter({ hasText: '@alice commented on “Feedback Song”' })
    await poll(() => reply.count()).toBe(1)
    await reply.click()
    await poll(() => b.page.evaluate(() => window.location.hash)).toBe(`#/shared/${share.slug}`)
    await b.page.getByTestId('comment').filter({ hasText: 'Nudged it, listen again' }).waitFor()
    await a.context.close()
    await b.context.close()
  }, 90_000)
})
