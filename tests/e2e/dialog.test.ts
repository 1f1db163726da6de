import { resolve } from 'node:path'
import type { Browser, Page } from 'playwright-core'
import { build, type Rolldown } from 'vite'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { Documents, launchBrowser, poll, repoRoot } from './harness'

// The kit's dialog in Chromium: a small page built from a fixture around the real
// component, styled by the built style sheet of the served pages.

let docs: Documents
let browser: Browser
let fixtureHtml = ''

async function bundleFixture(): Promise<string> {
  const result = await build({
    configFile: false,
    mode: 'production',
    // Vitest sets NODE_ENV to "test", under which the React plugin would emit the
    // development JSX runtime against React's production build; plain JSX is enough here.
    oxc: { jsx: { runtime: 'automatic', development: false } },
    root: repoRoot,
    logLevel: 'silent',
    define: { 'process.env.NODE_ENV': '"production"' },
    build: {
      write: false,
      minify: false,
      lib: { entry: resolve(repoRoot, 'tests/e2e/fixtures/dialog.tsx'), formats: ['iife'], name: 'dialogFixture', fileName: 'dialog' },
    },
  })
  const outputs = (Array.isArray(result) ? result : [result]) as Rolldown.RolldownOutput[]
  const chunk = outputs[0].output.find((o) => o.type === 'chunk')
  if (!chunk || chunk.type !== 'chunk') throw new Error('the dialog fixture did not build')
  return chunk.code
}

beforeAll(async () => {
  docs = await new Documents().start()
  browser = await launchBrowser()
  const index = await (await fetch(`${docs.origin}/`)).text()
  const sheet = /href="([^"]+\.css)"/.exec(index)?.[1]
  if (!sheet) throw new Error('the start page names no style sheet')
  const code = await bundleFixture()
  fixtureHtml = `<!doctype html><html><head><link rel="stylesheet" href="${sheet}"></head><body><div id="root"></div><script>${code.replace(/<\/script/gi, '<\\/script')}</script></body></html>`
})

afterAll(async () => {
  await browser?.close().catch(() => {})
  await docs?.stop()
})

async function openFixture(): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 }, reducedMotion: 'reduce' })
  await context.route(`${docs.origin}/dialog-fixture.html`, (route) => route.fulfill({ contentType: 'text/html', body: fixtureHtml }))
  const page = await context.newPage()
  await page.goto(`${docs.origin}/dialog-fixture.html`)
  await page.getByRole('button', { name: 'Open dialog' }).click()
  await poll(() => page.getByRole('dialog').count()).toBe(1)
  return page
}

const focused = (page: Page) =>
  page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null
    return { name: el?.getAttribute('aria-label') || el?.textContent?.trim() || el?.tagName, inDialog: Boolean(el?.closest('[role="dialog"]')) }
  })

describe('dialog', () => {
  it('moves focus in, keeps Tab and Shift+Tab inside, closes on Escape and gives focus back', async () => {
    const page = await openFixture()
    expect(await page.getByRole('dialog').getAttribute('aria-labelledby')).toBeTruthy()
    await expect.poll(() => focused(page)).toEqual({ name: 'Name', inDialog: true })

    const forward: (string | undefined)[] = []
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press('Tab')
      const f = await focused(page)
      expect(f.inDialog).toBe(true)
      forward.push(f.name)
    }
    // Name → checkbox → Open inner → Cancel → Save → (wraps) Close → Name
    expect(forward).toEqual(['INPUT', 'Open inner', 'Cancel', 'Save', 'Close', 'Name'])
    await page.keyboard.press('Shift+Tab')
    expect(await focused(page)).toEqual({ name: 'Close', inDialog: true })
    await page.keyboard.press('Shift+Tab')
    expect(await focused(page)).toEqual({ name: 'Save', inDialog: true })

    // Focus pushed outside by a script comes back.
    await page.evaluate(() => (document.querySelectorAll('button')[1] as HTMLElement).focus())
    expect((await focused(page)).inDialog).toBe(true)

    await page.keyboard.press('Escape')
    await poll(() => page.getByRole('dialog').count()).toBe(0)
    expect(await focused(page)).toEqual({ name: 'Open dialog', inDialog: false })
    await page.context().close()
  })

  it('closes on a click beside the panel but not on one inside or a drag out of it', async () => {
    const page = await openFixture()
    await page.getByRole('textbox', { name: 'Name' }).click()
    const box = (await page.getByRole('dialog').boundingBox())!
    await page.mouse.move(box.x + 20, box.y + box.height / 2)
    await page.mouse.down()
    await page.mouse.move(10, 10)
    await page.mouse.up()
    expect(await page.getByRole('dialog').count()).toBe(1)

    await page.mouse.click(10, 10)
    await poll(() => page.getByRole('dialog').count()).toBe(0)
    await page.context().close()
  })

  it('stays open while its guard says no, by any of the three ways', async () => {
    const page = await openFixture()
    await page.getByLabel('Keep open').check()
    await page.keyboard.press('Escape')
    await page.mouse.click(10, 10)
    await page.getByRole('button', { name: 'Close' }).click()
    expect(await page.getByRole('dialog').count()).toBe(1)

    await page.getByLabel('Keep open').uncheck()
    await page.getByRole('button', { name: 'Close' }).click()
    await poll(() => page.getByRole('dialog').count()).toBe(0)
    await page.context().close()
  })

  it('lets only the topmost of two dialogs answer Escape and hold focus', async () => {
    const page = await openFixture()
    await page.getByRole('button', { name: 'Open inner' }).click()
    await poll(() => page.getByRole('dialog').count()).toBe(2)
    await expect.poll(() => focused(page)).toEqual({ name: 'Inner action', inDialog: true })
    await page.keyboard.press('Tab')
    await page.keyboard.press('Tab')
    expect(await page.evaluate(() => Boolean(document.activeElement?.closest('[aria-labelledby]')?.textContent?.includes('Inner action')))).toBe(true)

    await page.keyboard.press('Escape')
    await poll(() => page.getByRole('dialog').count()).toBe(1)
    expect(await focused(page)).toEqual({ name: 'Open inner', inDialog: true })
    await page.keyboard.press('Escape')
    await poll(() => page.getByRole('dialog').count()).toBe(0)
    await page.context().close()
  })
})
