import type { Page } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { dblclickRow, poll, seedKey, settings, silentWav, startStack } from './harness'

// The player against the real service: the page's own audio element plays the uploaded
// WAVs, and the host's spatial player is a script answering the nine commands.

let stack: Awaited<ReturnType<typeof startStack>>
const keys: Record<string, string> = {}
const ids: Record<string, string> = {}

async function upload(key: string, title: string, seconds: number): Promise<string> {
  const form = new FormData()
  form.append('file', new Blob([silentWav(seconds)], { type: 'audio/wav' }), `${title}.wav`)
  const res = await fetch(`${stack.service.origin}/api/tracks/upload`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${key}` },
    body: form,
  })
  if (!res.ok) throw new Error(`upload → ${res.status} ${await res.text()}`)
  const { track } = (await res.json()) as { track: { id: string } }
  await stack.service.call(key, 'PATCH', `/api/tracks/${track.id}`, { title, artistName: 'Test Artist' })
  ids[title] = track.id
  return track.id
}

async function addAtmosMaster(key: string, trackId: string): Promise<void> {
  const form = new FormData()
  form.append('file', new Blob([silentWav(3)], { type: 'audio/wav' }), 'master.wav')
  form.append('kind', 'atmos')
  const res = await fetch(`${stack.service.origin}/api/tracks/${trackId}/alternates`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${key}` },
    body: form,
  })
  if (!res.ok) throw new Error(`alternate → ${res.status} ${await res.text()}`)
}

/** The path of a track's audio address (the page makes it absolute). */
async function audioPath(key: string, trackId: string): Promise<string> {
  const { track } = await stack.service.call<{ track: { audioUrl: string } }>(key, 'GET', `/api/tracks/${trackId}`)
  return new URL(track.audioUrl, stack.service.origin).pathname
}

async function plays(key: string, trackId: string): Promise<number> {
  const { stats } = await stack.service.call<{ stats: { count: number } }>(key, 'GET', `/api/tracks/${trackId}/plays`)
  return stats.count
}

/** The player's hidden element as the page sees it. */
function element(page: Page) {
  return page.evaluate(() => {
    const a = document.querySelector<HTMLAudioElement>('audio[data-vaelo-player]')
    return a ? { src: a.getAttribute('src') ?? '', time: a.currentTime, paused: a.paused } : null
  })
}

const title = (page: Page) => page.getByTestId('player-title').textContent()
const bar = (page: Page) => page.getByTestId('player-bar')

async function openLibrary(member: string) {
  const window = await stack.open()
  await seedKey(window.page, keys[member]!)
  await window.page.goto(`${stack.docs.origin}/#/library`)
  return window
}

/** Counts how often the element starts over from near 0 after having played on. */
async function countRestarts(page: Page) {
  await page.evaluate(() => {
    const a = document.querySelector<HTMLAudioElement>('audio[data-vaelo-player]')!
    const w = window as unknown as { restarts: number }
    w.restarts = 0
    let far = false
    a.addEventListener('timeupdate', () => {
      if (a.currentTime > 0.5) far = true
      else if (far && a.currentTime < 0.3) {
        far = false
        w.restarts++
      }
    })
  })
  return () => page.evaluate(() => (window as unknown as { restarts: number }).restarts)
}

beforeAll(async () => {
  stack = await startStack()
  keys.trio = await stack.service.addOnboardedMember('trio')
  // The library lists the newest first: uploaded in reverse, it reads Alpha, Bravo, Charlie.
  for (const t of ['Charlie', 'Bravo', 'Alpha']) await upload(keys.trio, t, 1)
  keys.duo = await stack.service.addOnboardedMember('duo')
  for (const t of ['Echo', 'Delta']) await upload(keys.duo, t, 8)
  keys.solo = await stack.service.addOnboardedMember('solo')
  await upload(keys.solo, 'Foxtrot', 1)
  keys.spatial = await stack.service.addOnboardedMember('spatial')
  await upload(keys.spatial, 'Hotel', 1)
  await upload(keys.spatial, 'Golf', 8)
  await addAtmosMaster(keys.spatial, ids.Golf!)
})
afterAll(async () => {
  await stack?.stop()
})

describe('player in the page', () => {
  it('plays three tracks through, stops on the last at 0 and reports each once', async () => {
    const { page, context, requests } = await openLibrary('trio')
    expect(await bar(page).count()).toBe(0)
    await dblclickRow(page, 'Alpha')
    await poll(() => title(page)).toBe('Alpha')
    await poll(() => title(page)).toBe('Charlie')
    await poll(() => bar(page).getByRole('button', { name: 'Play', exact: true }).isVisible()).toBe(true)
    expect(await element(page)).toMatchObject({ time: 0, paused: true })
    expect(await page.getByTestId('elapsed').textContent()).toBe('0:00')
    for (const t of ['Alpha', 'Bravo', 'Charlie']) await poll(() => plays(keys.trio!, ids[t]!)).toBe(1)
    expect(requests.filter((r) => r.startsWith('POST') && r.endsWith('/play'))).toHaveLength(3)
    await context.close()
  })

  it('restarts after 3 s with Previous and goes back before it; seeks at half the waveform', async () => {
    const { page, context } = await openLibrary('duo')
    await dblclickRow(page, 'Delta')
    await poll(async () => (await element(page))!.time).toBeGreaterThan(3.3)
    await bar(page).getByRole('button', { name: 'Previous' }).click()
    await poll(async () => (await element(page))!.time).toBeLessThan(1.5)
    expect(await title(page)).toBe('Delta')

    await bar(page).getByRole('button', { name: 'Next' }).click()
    await poll(() => title(page)).toBe('Echo')
    await bar(page).getByRole('button', { name: 'Previous' }).click()
    await poll(() => title(page)).toBe('Delta')

    await bar(page).getByRole('button', { name: 'Pause' }).click()
    const seekBar = bar(page).getByRole('slider', { name: 'Seek' })
    const box = (await seekBar.boundingBox())!
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2)
    await poll(async () => (await element(page))!.time).toBeGreaterThan(3.7)
    expect((await element(page))!.time).toBeLessThan(4.3)
    // A click a hair left of the middle lands at 3.99 s, which reads 0:03.
    expect(await page.getByTestId('elapsed').textContent()).toMatch(/^0:0[34]$/)
    await context.close()
  })

  it('starts a one-item queue over with repeat all and with repeat one, reporting it once', async () => {
    const { page, context } = await openLibrary('solo')
    await dblclickRow(page, 'Foxtrot')
    await poll(() => title(page)).toBe('Foxtrot')
    await bar(page).getByRole('button', { name: 'Pause' }).click()
    const restarts = await countRestarts(page)
    await bar(page).getByRole('button', { name: 'Repeat' }).click() // all
    await bar(page).getByRole('button', { name: 'Play', exact: true }).click()
    await poll(restarts).toBeGreaterThanOrEqual(2)
    await bar(page).getByRole('button', { name: 'Repeat' }).click() // one
    const before = await restarts()
    await poll(restarts).toBeGreaterThanOrEqual(before + 1)
    expect(await bar(page).getByRole('button', { name: 'Pause' }).isVisible()).toBe(true)
    expect(await plays(keys.solo!, ids.Foxtrot!)).toBe(1)
    await context.close()
  })

  it('empties the player when the member signs out, so the next member finds no player', async () => {
    const { page, context } = await openLibrary('trio')
    await dblclickRow(page, 'Bravo')
    await poll(() => title(page)).toBe('Bravo')
    await page.goto(`${stack.docs.origin}/#/settings`)
    await page.getByTestId('page').getByRole('button', { name: 'Sign out' }).click()
    await page.getByPlaceholder(`${settings.keyPrefix}…`).fill(keys.duo!)
    await page.getByRole('button', { name: 'Connect', exact: true }).click()
    await poll(() => page.getByTestId('page').isVisible()).toBe(true)
    await page.goto(`${stack.docs.origin}/#/library`)
    await poll(() => page.getByTestId('page').getByText('Delta', { exact: true }).isVisible()).toBe(true)
    expect(await bar(page).count()).toBe(0)
    expect(await element(page)).toMatchObject({ src: '', paused: true })
    await context.close()
  })
})

describe('spatial player through the host', () => {
  it('waits for a known length, ends once and hands over to the page for the next track', async () => {
    const { context } = await stack.open()
    // The host's nine commands, scripted: the length is unknown (0) for the first three asks.
    await context.addInitScript(() => {
      const w = window as unknown as { hostCalls: string[]; vaeloHost: unknown }
      w.hostCalls = []
      let position = 0
      let durationAsks = 0
      let playing = false
      w.vaeloHost = {
        invoke: async (name: string, args: Record<string, unknown> = {}) => {
          w.hostCalls.push(name)
          switch (name) {
            case 'atmos_capability':
              return { available: true, renderer: 'native' }
            case 'atmos_load':
              position = Number(args.position) || 0
              playing = Boolean(args.autoplay)
              return null
            case 'atmos_play':
              playing = true
              return null
            case 'atmos_pause':
            case 'atmos_stop':
              playing = false
              return null
            case 'atmos_position':
              if (playing) position += 0.25
              return position
            case 'atmos_duration':
              return ++durationAsks <= 3 ? 0 : 3
            default:
              return null
          }
        },
      }
    })
    const page = context.pages()[0]!
    await page.reload()
    await seedKey(page, keys.spatial!)
    await page.goto(`${stack.docs.origin}/#/library`)
    await dblclickRow(page, 'Golf')
    await poll(() => title(page)).toBe('Golf')
    const atmos = bar(page).getByRole('button', { name: 'Dolby Atmos' })
    await poll(() => atmos.getAttribute('title')).toBe('Play in Dolby Atmos')
    await atmos.click()
    await poll(() => atmos.getAttribute('title')).toBe('Dolby Atmos: on')

    await poll(() => title(page)).toBe('Hotel')
    const calls = await page.evaluate(() => (window as unknown as { hostCalls: string[] }).hostCalls)
    const atmosCalls = calls.filter((c) => c.startsWith('atmos_') && c !== 'atmos_capability')
    const load = atmosCalls.indexOf('atmos_load')
    expect(atmosCalls.filter((c) => c === 'atmos_load')).toHaveLength(1)
    expect(atmosCalls[load - 1]).toBe('atmos_stop')
    expect(atmosCalls.filter((c) => c === 'atmos_duration').length).toBeGreaterThanOrEqual(4)
    expect(atmosCalls.at(-1)).toBe('atmos_stop')
    // Spatial stays on, but the next track has no master: it plays in the page.
    await poll(async () => (await element(page))!.paused).toBe(false)
    // The page plays the offline store's copy (a blob address) or, without one, the track's own address.
    const src = (await element(page))!.src
    if (!src.startsWith('blob:')) expect(src).toContain(await audioPath(keys.spatial!, ids.Hotel!))
    await poll(() => plays(keys.spatial!, ids.Golf!)).toBe(1)
    await context.close()
  })
})
