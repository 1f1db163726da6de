// The WebDriver half of update_window_test.sh: three manifests in turn in the service's downloads
// folder, each judged in the window (About card, update banner), in the program's folder and,
// for the release that installs, in what its restart starts.
import { createHash } from 'node:crypto'
import { existsSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs'
import { dirname, join, relative } from 'node:path'
import { expect, fail, openWindow } from './window_driver.mjs'

const env = (name) => process.env[`UPDATE_WINDOW_${name}`]
const [driver, vaelo, port, service, key, downloads, archive, release, ran] = ['DRIVER', 'VAELO', 'PORT', 'SERVICE', 'KEY', 'DOWNLOADS', 'ARCHIVE', 'RELEASE', 'RAN'].map(env)
const origin = `http://localhost:${port}`
const installed = dirname(vaelo)

// Every file under `root` with its mode and a hash of its bytes: what "unchanged" is judged on.
function tree(root) {
  const out = {}
  const walk = (dir) => {
    for (const name of readdirSync(dir).sort()) {
      const path = join(dir, name)
      const info = statSync(path)
      if (info.isDirectory()) walk(path)
      else out[relative(root, path)] = `${(info.mode & 0o777).toString(8)} ${createHash('sha256').update(readFileSync(path)).digest('hex')}`
    }
  }
  walk(root)
  return out
}

const publish = (version, signature, notes) =>
  writeFileSync(join(downloads, 'latest.json'), JSON.stringify({
    version,
    notes,
    pub_date: '2026-12-01T09:00:00Z',
    url: `${service}/downloads/${archive}`,
    signature,
  }))

const { at, wd, until, find, element, script, click, url } = await openWindow({ driver, vaelo, port, trace: 'UPDATE_WINDOW_TRACE', waitMs: 20000 })
const text = (label) => `//*[normalize-space()=${JSON.stringify(label)}]`
const banner = '//*[@data-testid="update-banner"]'

// Reloads the window (the shell shows again, so the banner checks again) and opens the
// settings' desktop section.
async function openDesktopSettings() {
  await script('window.beforeReload = true; setTimeout(() => location.reload(), 50); arguments[0]()')
  // A script that meets the page mid-reload fails; that is only "not yet".
  const reloaded = () => wd('POST', `${at}/execute/async`, { script: 'arguments[0](!window.beforeReload && document.readyState === "complete")', args: [] }, { allowError: true })
  await until('the page never reloaded', async () => (await reloaded()) === true)
  await click('the Desktop section', '//nav[@aria-label="Settings sections"]//button[normalize-space()="Desktop"]')
  await element('the About card', '//section[@aria-labelledby="about-card"]')
}

async function checkInCard() {
  await click('Check for updates', '//section[@aria-labelledby="about-card"]//button[normalize-space()="Check for updates"]')
}

try {
  publish('0.8.0', env('GOOD_SIGNATURE'), 'feature: Already here')
  const before = tree(installed)
  await until('the window never showed the program', async () => (await url()) === `${origin}/`)
  await script('localStorage.setItem("vaelo-desktop-key", arguments[0]); localStorage.setItem("vaelo-whatsnew", "0.8.0"); location.hash = "#/settings"; arguments[1]()', [key])

  console.log('-- the running version offered again: up to date')
  await openDesktopSettings()
  await element('the running version', '//section[@aria-labelledby="about-card"]//span[normalize-space()="vaelo v0.8.0"]')
  await checkInCard()
  await element('"You’re up to date."', text('You’re up to date.'))
  expect('the banner for a release that is not newer', await find(banner), null)
  expect('the program folder after "none"', tree(installed), before)

  console.log('-- a newer release signed by another key: refused, nothing replaced')
  publish('0.9.0', env('OTHER_SIGNATURE'), 'feature: Head-tracked previews')
  await openDesktopSettings()
  await checkInCard()
  await element('"Couldn’t check right now."', text('Couldn’t check right now.'))
  // The banner looked when the shell showed, before the card did, and failed silently.
  expect('the banner for a refused release', await find(banner), null)
  expect('the program folder after a foreign signature', tree(installed), before)
  expect('what lies beside the program folder', readdirSync(dirname(installed)), ['vaelo'])

  console.log('-- a newer release signed by the build key: installed, announced, restarted into')
  publish('0.9.0', env('GOOD_SIGNATURE'), '  FEATURE:  Head-tracked previews  ')
  await openDesktopSettings()
  await element('the update banner', banner)
  expect('the banner text', await script('arguments[1](document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue.textContent)', [`${banner}/span`]), 'Head-tracked previews')
  if (!(await find(`${banner}/*[contains(@class, "lucide-sparkles")]`))) fail('the feature banner has no sparkles icon')
  expect('the program folder holds the release', tree(installed), tree(release))
  expect('what lies beside the program folder', readdirSync(dirname(installed)), ['vaelo'])
  // Until the restart the program is still 0.8.0, so the card is offered the release again and
  // installs it over the installed one.
  await checkInCard()
  await element('"Restart to update"', '//section[@aria-labelledby="about-card"]//button[normalize-space()="Restart to update"]')
  expect('the program folder after a second install', tree(installed), tree(release))
  expect('what lies beside the program folder after a second install', readdirSync(dirname(installed)), ['vaelo'])
  // The program ends on the click, so the click is the page's own and the answer is not awaited.
  await script('document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue.click(); arguments[1]()', [`${banner}//button[normalize-space()="Restart"]`])
  await until('the installed program never ran', async () => existsSync(ran) && readFileSync(ran, 'utf8').includes('\n'), 30000)
  const [program, ...args] = readFileSync(ran, 'utf8').trim().split('\n')
  expect('the program started', program, vaelo)
  expect('with the arguments it was started with', args.slice(-3), ['--automation', '--port', port])
} finally {
  await wd('DELETE', at, undefined, { allowError: true })
}
console.log('done')
