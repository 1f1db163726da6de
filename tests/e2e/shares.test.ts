// Shares and pitches in Chromium against the real service: a member share with download and a
// follow-up, a password link with a people limit pitched by a sync member and opened and played
// by visitors on the service's own page, and catalog sleep mode. One stack for the file.
import type { Page, Request } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { poll, seedKey, settings, startStack, uniqueName } from './harness'

let stack: Awaited<ReturnType<typeof startStack>>
beforeAll(async () => {
  stack = await startStack()
})
afterAll(async () => {
  await stack?.stop()
})

interface ShareAnswer {
  id: string
  slug: string
  sharedWithUsername: string | null
  opens: number
  plays: number
}

async function member(base: string, memberSettings: Record<string, unknown> = {}) {
  const name = uniqueName(base)
  const key = await stack.service.addOnboardedMember(name)
  if (Object.keys(memberSettings).length) await stack.service.call(key, 'PATCH', '/api/me', { settings: memberSettings })
  const call = <T>(method: string, path: string, body?: unknown) => stack.service.call<T>(key, method, path, body)
  return { name, key, call }
}

async function openAt(key: string, path: string) {
  const w = await stack.open({ viewport: { width: 1400, height: 900 } })
  await seedKey(w.page, key)
  await w.page.evaluate((p) => (window.location.hash = p), path)
  return w
}

/** Opens the share dialog from the library row of `title`. */
async function shareFromLibrary(page: Page, title: string) {
  const row = page.locator('[data-testid="track-row"]', { hasText: title })
  await row.hover()
  await row.getByRole('button', { name: 'More' }).click()
  await page.getByRole('menuitem', { name: 'Share' }).click()
  return page.getByRole('dialog')
}

const isCreate = (r: Request) => r.method() === 'POST' && new URL(r.url()).pathname === '/api/shares'
const pressed = (page: Page, group: string, name: string) =>
  page.getByRole('group', { name: group }).getByRole('button', { name, exact: true }).getAttribute('aria-pressed')

describe('shares', () => {
  it('sends a track to @bob with download and a follow-up; bob opens it as shared, plays through the share and saves it', async () => {
    const alice = await member('alice', { defaultSharePermission: 'stream', defaultShareExpiryDays: 7 })
    const bob = await member('bob')
    const track = await stack.service.uploadTrack(alice.key, 'Harbor Lights')

    const a = await openAt(alice.key, '/library')
    const dialog = await shareFromLibrary(a.page, 'Harbor Lights')
    await expect.poll(() => dialog.textContent()).toMatch(/Share track\s*Harbor Lights/)
    // The member's defaults, read at opening.
    await poll(() => pressed(a.page, 'Expires', '7 days')).toBe('true')
    expect(await pressed(a.page, 'Permission', 'Stream only')).toBe('true')
    await expect.poll(() => dialog.getByRole('button', { name: 'Send', exact: true }).isDisabled()).toBe(true)

    // A refused share shows the service's reason and keeps the form.
    await dialog.getByLabel('Username').fill('@nobody')
    await dialog.getByRole('button', { name: 'Send', exact: true }).click()
    await dialog.getByRole('alert').getByText('No member is called @nobody.').waitFor()
    expect(await dialog.getByLabel('Username').inputValue()).toBe('@nobody')
    await dialog.getByLabel('Username').fill(` @${bob.name} `)
    await dialog.getByRole('switch', { name: 'Remind me to follow up' }).click()
    await dialog.getByRole('button', { name: 'Allow download' }).click()
    const [request] = await Promise.all([a.page.waitForRequest(isCreate), dialog.getByRole('button', { name: 'Send', exact: true }).click()])
    expect(request.postDataJSON()).toEqual({
      targetType: 'track',
      targetId: track.id,
      toUsername: bob.name,
      permission: 'download',
      expiresInDays: 7,
      maxUses: null,
      scope: { credits: false, releaseInfo: false, lyrics: false, splits: false, clearance: false },
      watermark: false,
      theme: null,
      password: null,
      followUpDays: 14,
    })
    await dialog.getByText(`Sent to @${bob.name}`).waitFor()
    await dialog.getByText('download allowed').waitFor()
    const events = await alice.call<{ events: { title: string; type: string }[] }>('GET', '/api/calendar')
    expect(events.events.map((e) => e.title)).toContain('Follow up: “Harbor Lights”')

    // "Share with someone else" empties the form but keeps permission and expiry.
    await dialog.getByRole('button', { name: 'Share with someone else' }).click()
    expect(await dialog.getByLabel('Username').inputValue()).toBe('')
    expect(await dialog.getByRole('switch', { name: 'Remind me to follow up' }).getAttribute('aria-checked')).toBe('false')
    expect(await pressed(a.page, 'Permission', 'Allow download')).toBe('true')
    await dialog.getByRole('button', { name: 'Close' }).click()

    const b = await openAt(bob.key, '/shared')
    const row = b.page.getByTestId('share-row')
    await row.getByText(`from @${alice.name}`).waitFor()
    await row.getByText('· download').waitFor()
    await row.getByRole('link', { name: 'Harbor Lights' }).click()
    const [slug] = (await alice.call<{ shares: ShareAnswer[] }>('GET', '/api/shares?box=sent')).shares.map((s) => s.slug)
    await poll(() => b.page.evaluate(() => window.location.hash)).toBe(`#/shared/${slug}`)
    const main = b.page.getByTestId('page')
    await main.getByTestId('shared-title').getByText('Harbor Lights').waitFor()
    await main.getByText(`from @${alice.name} · Download allowed`).waitFor()

    await main.getByRole('button', { name: 'Play', exact: true }).click()
    await poll(() => b.requests.includes(`POST /api/share/${slug}/play/${track.id}`)).toBe(true)

    await main.getByRole('button', { name: 'Save to library' }).click()
    await main.getByRole('button', { name: 'Save to library' }).getByText('Saved').waitFor()
    expect(await main.getByRole('button', { name: 'Save to library' }).isDisabled()).toBe(true)
    const saved = await bob.call<{ tracks: { title: string }[] }>('GET', '/api/tracks')
    expect(saved.tracks.map((t) => t.title)).toContain('Harbor Lights')

    // Alice's outbox: opened once, one play through the share.
    await a.page.evaluate(() => (window.location.hash = '/sent'))
    await poll(() => a.page.getByTestId('share-status').textContent()).toMatch(/^Opened \w{3} \d{1,2} · 1 play$/)
    await a.context.close()
    await b.context.close()
  }, 120_000)

  it('pitches a password link limited to one person; a visitor opens and plays it on the service’s page and the tracker counts it', async () => {
    const carol = await member('carol', { workflow: 'sync', defaultShareExpiryDays: 30 })
    const dan = await member('dan')
    const track = await stack.service.uploadTrack(carol.key, 'Night Drive')
    const c = await openAt(carol.key, '/library')
    const dialog = await shareFromLibrary(c.page, 'Night Drive')
    await dialog.getByText('Pitching for sync consideration').waitFor()
    await expect.poll(() => dialog.textContent()).toMatch(/Pitch track/)
    await dialog.getByRole('tab', { name: 'Pitch to @user' }).waitFor()
    // The sync preset sends credits and clearance along.
    await poll(() => dialog.getByRole('button', { name: 'Clearance' }).getAttribute('aria-pressed')).toBe('true')
    expect(await dialog.getByRole('button', { name: 'Credits' }).getAttribute('aria-pressed')).toBe('true')
    expect(await dialog.getByRole('button', { name: 'Lyrics' }).getAttribute('aria-pressed')).toBe('false')

    // Changing the mode resets the form, parts included.
    await dialog.getByRole('tab', { name: 'Create link' }).click()
    await poll(() => dialog.getByRole('button', { name: 'Credits' }).getAttribute('aria-pressed')).toBe('false')
    await dialog.getByRole('button', { name: 'Lyrics' }).click()
    await dialog.getByLabel('Password (optional)').fill('  open sesame ')
    const limit = dialog.getByLabel('Limit unique people (optional)')
    await limit.pressSequentially('1x')
    expect(await limit.inputValue()).toBe('1')
    await dialog.getByRole('button', { name: 'Paper' }).click()
    await dialog.getByRole('button', { name: 'Accent #22c55e' }).click()
    await dialog.getByRole('button', { name: 'Accent #22c55e' }).click() // a second press clears it
    const [request] = await Promise.all([c.page.waitForRequest(isCreate), dialog.getByRole('button', { name: 'Create link' }).click()])
    expect(request.postDataJSON()).toMatchObject({
      toUsername: null,
      permission: 'stream',
      expiresInDays: 30,
      maxUses: 1,
      password: 'open sesame',
      theme: { surface: 'paper' },
      scope: { credits: false, clearance: false, lyrics: true },
      followUpDays: null,
    })
    expect(request.postDataJSON().theme).not.toHaveProperty('accent')
    const link = await dialog.getByLabel('Share link').inputValue()
    const slug = link.split('/s/')[1]!
    expect(link).toBe(`${settings.serviceOrigin.replace(/\/$/, '')}/s/${slug}`)
    await dialog.getByText('Stream only · expires in 30d').waitFor()
    await dialog.getByRole('button', { name: 'Copy' }).click()
    await dialog.getByRole('button', { name: 'Copied' }).waitFor()
    expect(await c.page.evaluate(() => navigator.clipboard.readText())).toBe(link)
    await dialog.getByRole('button', { name: 'Close' }).click()
    await carol.call('POST', '/api/shares', {
      targetType: 'track', targetId: track.id, toUsername: dan.name, permission: 'stream', expiresInDays: null, maxUses: null,
      scope: null, watermark: false, theme: null, password: null, followUpDays: null,
    })

    // The first visitor gives the password, then plays; the second is turned away by the limit.
    const visitor = await stack.browser.newContext()
    const v = await visitor.newPage()
    await v.goto(`${stack.service.origin}/s/${slug}`)
    await v.getByPlaceholder('Password').fill('open sesame')
    await v.getByRole('button', { name: 'Open' }).click()
    await v.getByRole('heading', { name: 'Night Drive' }).waitFor()
    await v.locator('body').click()
    await Promise.all([
      v.waitForResponse((r) => r.url().endsWith(`/s/${slug}/play/${track.id}`) && r.ok()),
      v.locator('audio').evaluate((a: HTMLAudioElement) => a.play()),
    ])
    const other = await stack.browser.newContext()
    const o = await other.newPage()
    await o.goto(`${stack.service.origin}/s/${slug}`)
    await o.getByPlaceholder('Password').fill('open sesame')
    await o.getByRole('button', { name: 'Open' }).click()
    await o.getByRole('heading', { name: 'This link is full' }).waitFor()
    await visitor.close()
    await other.close()

    // A member who opens the link inside the program gives the password there, and hears the same refusal.
    const d = await openAt(dan.key, `/shared/${slug}`)
    await d.page.getByText('This link is password protected.').waitFor()
    await d.page.getByLabel('Password', { exact: true }).fill('open sesame')
    await d.page.getByRole('button', { name: 'Open', exact: true }).click()
    await d.page.getByRole('alert').getByText('This link has reached its limit of people.').waitFor()
    await d.context.close()

    await c.page.evaluate(() => (window.location.hash = '/sent'))
    const figures = c.page.getByTestId('pitch-figures')
    const figure = (label: string) => figures.locator(`[data-figure="${label}"]`).textContent()
    await c.page.getByRole('heading', { name: 'Pitches' }).waitFor()
    await poll(() => figure('Plays')).toBe('1')
    expect([await figure('Pitched'), await figure('Opened'), await figure('Awaiting')]).toEqual(['1', '0', '1'])
    const groups = await c.page.getByTestId('pitch-group').locator('h2').allTextContents()
    expect(groups).toEqual([`@${dan.name}1 pitch · 0 opened`, 'Shared links1 pitch · 1 opened'])
    await c.context.close()
  }, 150_000)

  it('puts the catalog to sleep: every sent share stops working at once', async () => {
    const erin = await member('erin')
    const fay = await member('fay')
    const track = await stack.service.uploadTrack(erin.key, 'Low Tide')
    const w = await openAt(erin.key, '/settings')
    const openSharing = async () => {
      await w.page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: 'Sharing', exact: true }).click()
      return w.page.getByTestId('catalog-sleep')
    }
    let card = await openSharing()
    await card.getByRole('button', { name: 'No active links' }).waitFor()
    expect(await card.getByRole('button', { name: 'No active links' }).isDisabled()).toBe(true)

    const body = { targetType: 'track', targetId: track.id, permission: 'stream', expiresInDays: null, maxUses: null, scope: null, watermark: false, theme: null, password: null, followUpDays: null }
    const link = (await erin.call<{ share: ShareAnswer }>('POST', '/api/shares', { ...body, toUsername: null })).share
    const vaelo = (await erin.call<{ vaelo: { id: string } }>('POST', '/api/vaelos', { name: 'Shoreline', kind: 'vaelo' })).vaelo
    await erin.call('PATCH', `/api/vaelos/${vaelo.id}`, { trackIds: [track.id] })
    const toFay = (await erin.call<{ share: ShareAnswer }>('POST', '/api/shares', { ...body, targetType: 'vaelo', targetId: vaelo.id, toUsername: fay.name })).share

    // Fay opens the stream-only vaelo: its tracks play through the share, and there is nothing to save.
    const f = await openAt(fay.key, `/shared/${toFay.slug}`)
    const main = f.page.getByTestId('page')
    await main.getByTestId('shared-title').getByText('Shoreline').waitFor()
    await main.getByText('Stream only', { exact: true }).waitFor()
    expect(await main.getByRole('button', { name: 'Save to library' }).count()).toBe(0)
    await main.getByRole('button', { name: 'Play Low Tide' }).click()
    await poll(() => f.requests.includes(`POST /api/share/${toFay.slug}/play/${track.id}`)).toBe(true)
    await w.page.reload()
    card = await openSharing()
    await card.getByRole('button', { name: 'Sleep — kill all 2 links' }).click()
    await card.getByText('Revoke all 2 links?').waitFor()
    await card.getByRole('button', { name: 'Yes, kill all links' }).click()
    await card.getByText('Done — 2 links revoked. Your catalog is asleep. 🌙').waitFor()
    await card.getByRole('button', { name: 'No active links' }).waitFor()

    expect((await fetch(`${stack.service.origin}/s/${link.slug}`)).status).toBe(410)
    expect((await fay.call<{ shares: unknown[] }>('GET', '/api/shares?box=received')).shares).toEqual([])
    await f.page.reload()
    await f.page.getByText('This share was revoked.').waitFor()
    await w.context.close()
    await f.context.close()
  }, 120_000)

  it('plays a comment’s moment on a shared track through the share', async () => {
    const gus = await member('gus')
    const hal = await member('hal')
    const track = await stack.service.uploadTrack(gus.key, 'Tidal')
    const body = { targetType: 'track', targetId: track.id, permission: 'stream', expiresInDays: null, maxUses: null, scope: null, watermark: false, theme: null, password: null, followUpDays: null }
    const share = (await gus.call<{ share: ShareAnswer }>('POST', '/api/shares', { ...body, toUsername: hal.name })).share
    await gus.call('POST', `/api/tracks/${track.id}/comments`, { body: 'The turn here', timestampSeconds: 0.5 })

    // Hal cannot read the original track: the moment must start the share's copy.
    const h = await openAt(hal.key, `/shared/${share.slug}`)
    const note = h.page.getByTestId('comment').filter({ hasText: 'The turn here' })
    await note.getByRole('button', { name: '0:00' }).click()
    await poll(() => h.requests.includes(`POST /api/share/${share.slug}/play/${track.id}`)).toBe(true)
    expect(h.requests.some((r) => r.startsWith(`GET /api/tracks/${track.id}`) && !r.includes('/comments'))).toBe(false)
    await h.context.close()
  }, 90_000)

  it('shows the recipient every detail the sender included, read-only, and only those', async () => {
    const ivy = await member('ivy')
    const jo = await member('jo')
    const track = await stack.service.uploadTrack(ivy.key, 'Paper Boats')
    await ivy.call('PATCH', `/api/tracks/${track.id}`, {
      credits: [
        { name: 'Ann Lee', role: 'Producer' },
        { name: 'Ivy Day', role: 'Lead Vocals' },
      ],
      releaseInfo: { isrc: 'US-RC1-76-07839', label: 'Moon Records', releaseDate: '2026-05-01' },
      splits: [
        { name: 'Ann Lee', pct: 60, side: 'master' },
        { name: 'Ivy Day', pct: 40, side: 'master' },
      ],
      clearance: { status: 'cleared', masterControl: 'Moon Records' },
    })
    await ivy.call('PUT', `/api/tracks/${track.id}/lyrics`, {
      segments: [
        { start: 0, end: null, text: 'Fold the paper' },
        { start: 12.5, end: null, text: 'Set it on the water' },
      ],
      content: 'Fold the paper\nSet it on the water',
      isEdited: true,
    })
    const body = { targetType: 'track', targetId: track.id, permission: 'stream', expiresInDays: null, maxUses: null, watermark: false, theme: null, password: null, followUpDays: null }
    const all = (await ivy.call<{ share: ShareAnswer }>('POST', '/api/shares', { ...body, toUsername: jo.name, scope: { credits: true, releaseInfo: true, lyrics: true, splits: true, clearance: true } })).share
    const lyricsOnly = (await ivy.call<{ share: ShareAnswer }>('POST', '/api/shares', { ...body, toUsername: jo.name, scope: { credits: false, releaseInfo: false, lyrics: true, splits: false, clearance: false } })).share

    const j = await openAt(jo.key, `/shared/${all.slug}`)
    const details = j.page.getByTestId('shared-details')
    const section = (name: string) => details.getByRole('region', { name, exact: true })
    await section('Credits').waitFor()
    expect(await section('Credits').innerText()).toMatch(/Production\s*Ann Lee · Producer[\s\S]*Performance & Vocals\s*Ivy Day · Lead Vocals/i)
    expect(await section('Release details').innerText()).toMatch(/Label\s*Moon Records[\s\S]*ISRC\s*US-RC1-76-07839[\s\S]*Release date\s*2026-05-01/)
    expect(await section('Lyrics').innerText()).toMatch(/0:00\s*Fold the paper\s*0:12\s*Set it on the water/)
    expect(await section('Splits').innerText()).toMatch(/master 100% · writer 0%[\s\S]*Ann Lee\s*master\s*60%[\s\S]*Ivy Day\s*master\s*40%/)
    expect(await section('Clearance').innerText()).toMatch(/Status\s*Cleared[\s\S]*Master controlled by\s*Moon Records/)
    // Read-only: nothing here takes input.
    expect(await details.locator('input, textarea, select, [contenteditable="true"]').count()).toBe(0)

    await j.page.evaluate((p) => (window.location.hash = p), `/shared/${lyricsOnly.slug}`)
    await poll(() => details.getByRole('region').evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')))).toEqual(['Lyrics'])
    await j.context.close()
  }, 90_000)
})
