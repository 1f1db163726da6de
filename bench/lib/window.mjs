// What the real-window benchmarks share: free ports, the window's environment under a
// scratch home, and WebKitWebDriver driving `vaelo --automation`.
import { spawn } from 'node:child_process'
import { createServer } from 'node:net'
import { join } from 'node:path'

export const freePort = () =>
  new Promise((resolve, reject) => {
    const server = createServer()
    server.once('error', reject)
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => resolve(port))
    })
  })

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

/** The window's environment: its settings, data and caches under `home`, plus `extra`. */
export const windowEnv = (home, extra = {}) => ({
  ...process.env,
  WEBKIT_DISABLE_COMPOSITING_MODE: '1',
  ...extra,
  XDG_CONFIG_HOME: join(home, 'config'),
  XDG_DATA_HOME: join(home, 'data'),
  XDG_CACHE_HOME: join(home, 'cache'),
})

/**
 * Starts WebKitWebDriver. `wd(method, path, body)` speaks its protocol; `open(binary, port)`
 * waits for the driver, opens the window (`binary --automation --port <port>`) and returns
 * `run(script, args)`, an asynchronous script in its page; `close()` ends both.
 */
export async function startDriver(env) {
  const driverPort = await freePort()
  const driver = spawn('WebKitWebDriver', [`--port=${driverPort}`], { env, stdio: 'ignore' })
  const base = `http://127.0.0.1:${driverPort}`
  let session = null

  async function wd(method, path, body) {
    const res = await fetch(base + path, { method, headers: { 'content-type': 'application/json' }, body: body ? JSON.stringify(body) : undefined })
    const json = await res.json()
    if (!res.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`)
    return json.value
  }

  /** `capabilities`: more of WebDriver's alwaysMatch, such as timeouts. */
  async function open(binary, port, capabilities = {}) {
    for (let i = 0; ; i++) {
      try {
        await wd('GET', '/status')
        break
      } catch (e) {
        if (i > 100) throw e
        await sleep(100)
      }
    }
    const alwaysMatch = { ...capabilities, 'webkitgtk:browserOptions': { binary, args: ['--automation', '--port', String(port)] } }
    session = (await wd('POST', '/session', { capabilities: { alwaysMatch } })).sessionId
    return { session, run: (script, args = []) => wd('POST', `/session/${session}/execute/async`, { script, args }) }
  }

  async function close() {
    if (session) await wd('DELETE', `/session/${session}`).catch(() => {})
    driver.kill()
  }

  return { wd, open, close, pid: driver.pid }
}

/** Polls `check` (an asynchronous page script answering true or false) until it is true. */
export async function until(run, check, failure) {
  for (let i = 0; !(await run(check)); i++) {
    if (i > 100) throw new Error(failure)
    await sleep(100)
  }
}
