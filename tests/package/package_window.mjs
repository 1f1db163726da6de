// The WebDriver half of package_test.sh: the program extracted from the vaelo package, under
// Xvfb. It opens on the connect screen; signed in, its About card names the version and leaves
// updates to the package manager, no update banner shows although the service offers a newer
// release, and the host refuses the page's own update requests.
import { expect, fail, openWindow, sleep } from '../host/window_driver.mjs'

const env = (name) => process.env[`PACKAGE_WINDOW_${name}`]
const [driver, vaelo, port, key, version] = ['DRIVER', 'VAELO', 'PORT', 'KEY', 'VERSION'].map(env)
const origin = `http://localhost:${port}`
const about = '//section[@aria-labelledby="about-card"]'
const banner = '//*[@data-testid="update-banner"]'

const { at, wd, until, find, element, script, click, url } = await openWindow({ driver, vaelo, port, waitMs: 20000 })
// The host's answer to a command from the page: its value, or "error: " and the refusal.
const invoke = (name, args = {}) =>
  script('window.vaeloHost.invoke(arguments[0], arguments[1]).then((v) => arguments[2](v), (e) => arguments[2]("error: " + String(e?.message ?? e)))', [name, args])

try {
  await until('the window never showed the program', async () => (await url()) === `${origin}/`)
  await element('the connect screen', '//h1[normalize-space()="Connect this app"]')

  expect('the update owner', await invoke('host.update_owner'), 'package-manager')
  expect('the version', await invoke('host.version'), version)
  const refused = await invoke('updater.check')
  if (!/^error: .*package manager/.test(refused)) fail(`updater.check answered ${JSON.stringify(refused)}`)

  await script('localStorage.setItem("vaelo-desktop-key", arguments[0]); localStorage.setItem("vaelo-whatsnew", arguments[1]); location.hash = "#/settings"; setTimeout(() => location.reload(), 50); arguments[2]()', [key, version])
  await element('the settings page', '//nav[@aria-label="Settings sections"]')
  await click('the Desktop section', '//nav[@aria-label="Settings sections"]//button[normalize-space()="Desktop"]')
  await element('the About card', about)
  await element('the version in the About card', `${about}//span[normalize-space()="vaelo v${version}"]`)
  const text = await wd('POST', `${at}/execute/sync`, { script: 'return document.querySelector(\'section[aria-labelledby="about-card"]\').innerText', args: [] })
  if (!text.includes('Updates come from your package manager.')) fail(`the About card reads ${JSON.stringify(text)}`)
  expect('the About card’s update button', await find(`${about}//button`), null)

  // The banner would have looked when the shell showed; give a self-updating program time to.
  await sleep(2000)
  expect('the update banner', await find(banner), null)
  console.log('the packaged window: connect screen, About leaves updates to the package manager, no banner')
} finally {
  await wd('DELETE', at, undefined, { allowError: true })
}
