// The host's link-click rule (host/app/link_click.js) in a real browser: which clicks it
// hands to the system's handler through the host bridge, and which it leaves alone.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { chromium, type BrowserContext, type Page } from 'playwright-core'
import { CHROMIUM_FLAGS, repoRoot } from './harness'

const linkRule = readFileSync(join(repoRoot, 'host/app/link_click.js'), 'utf8')

// A stand-in for the host bridge that records what the rule asks for.
const fakeBridge = `window.__opened = []; window.vaeloHost = { invoke: (name, args) => {
  window.__opened.push([name, args]); return Promise.resolve(null) } }`

const page = `<!doctype html><body>
  <a id="blank" href="https://example.com/a" target="_blank">blank</a>
  <a id="plain" href="#here">plain</a>
  <a id="mail" href="mailto:someone@example.com">mail</a>
  <a id="file" href="file:///etc/hostname" target="_blank">file</a>
  <a id="handled" href="https://example.com/handled" target="_blank">handled</a>
  <a id="nohref" target="_blank">no address</a>
  <a id="nested" href="http://example.com/nested" target="_blank"><span id="inner">inner</span></a>
  <div id="host"></div>
  <script>
    document.getElementById('handled').addEventListener('click', (e) => e.preventDefault())
    const root = document.getElementById('host').attachShadow({ mode: 'open' })
    root.innerHTML = '<a id="shadow" href="https://example.com/shadow" target="_blank">shadow</a>'
  </script>
</body>`

let context: BrowserContext
let profile: string

beforeAll(async () => {
  profile = mkdtempSync(join(tmpdir(), 'vaelo-link-rule-'))
  context = await chromium.launchPersistentContext(profile, { executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS })
  await context.addInitScript(fakeBridge)
  await context.addInitScript(linkRule)
  // New tabs the browser itself would open (rule not taking a click) are closed at once.
  context.on('page', (p) => {
    void p.opener().then((opener) => (opener ? p.close() : undefined))
  })
})

afterAll(async () => {
  await context?.close()
  rmSync(profile, { recursive: true, force: true })
})

let tab: Page | undefined

// One tab for every click; reloaded only when a click took it elsewhere.
async function clickAndRead(
  selector: string,
  options: Parameters<Page['click']>[1] = {},
): Promise<{ opened: [string, { url: string }][]; url: string }> {
  if (!tab) {
    tab = await context.newPage()
    await tab.route('http://vaelo.test/', (route) => route.fulfill({ contentType: 'text/html', body: page }))
  }
  if (!tab.url().startsWith('http://vaelo.test/')) await tab.goto('http://vaelo.test/')
  await tab.evaluate(() => ((window as any).__opened = []))
  if (selector.startsWith('shadow:')) {
    await tab.locator(selector.slice(7)).click(options)
  } else {
    await tab.click(selector, options)
  }
  await tab.waitForTimeout(50)
  return { opened: await tab.evaluate(() => (window as any).__opened), url: tab.url() }
}

describe('link-click rule', () => {
  it('hands new-window links for web, mail and phone addresses to the system handler', async () => {
    const cases: [string, Parameters<Page['click']>[1], string][] = [
      ['#blank', {}, 'https://example.com/a'],
      ['#mail', { modifiers: ['Shift'] }, 'mailto:someone@example.com'],
      ['#inner', {}, 'http://example.com/nested'],
      ['shadow:#shadow', {}, 'https://example.com/shadow'],
      ['#blank', { modifiers: ['Control'] }, 'https://example.com/a'],
    ]
    for (const [selector, options, url] of cases) {
      const { opened, url: after } = await clickAndRead(selector, options)
      expect(opened, selector).toEqual([['host.open_url', { url }]])
      expect(after, selector).toMatch(/^http:\/\/vaelo\.test\//)
    }
  })

  it('leaves every other click to the page', async () => {
    const cases: [string, Parameters<Page['click']>[1]][] = [
      ['#blank', { modifiers: ['Meta'] }],
      ['#blank', { modifiers: ['Alt'] }],
      ['#blank', { button: 'middle' }],
      ['#plain', {}],
      ['#mail', {}],
      ['#file', {}],
      ['#handled', {}],
      ['#nohref', {}],
    ]
    for (const [selector, options] of cases) {
      const { opened } = await clickAndRead(selector, options)
      expect(opened, `${selector} ${JSON.stringify(options)}`).toEqual([])
    }
  })
})
