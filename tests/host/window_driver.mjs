// What the real-window scripts share: failing with a message, waiting for a state, and a
// WebDriver session on `vaelo --automation` with the few commands they use.

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

export const fail = (message) => {
  console.error(`FAIL: ${message}`)
  process.exit(1)
}

export const expect = (what, got, wanted) => {
  if (JSON.stringify(got) !== JSON.stringify(wanted)) fail(`${what}: got ${JSON.stringify(got)}, expected ${JSON.stringify(wanted)}`)
}

export const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'

/**
 * Opens a session on the program at `vaelo` (its document server on `port`) through the
 * WebDriver server at `driver`. `trace` names an environment variable that logs each command.
 */
export async function openWindow({ driver, vaelo, port, trace, capabilities = {}, waitMs = 10000 }) {
  let at = null
  async function wd(method, path, body, { allowError = false } = {}) {
    if (trace && process.env[trace]) console.error(new Date().toISOString().slice(11, 19), method, path)
    const response = await fetch(`${driver}${path}`, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    })
    const answer = await response.json()
    if (!response.ok && !allowError) fail(`${method} ${path}: ${JSON.stringify(answer.value).slice(0, 300)}`)
    return response.ok ? answer.value : { error: answer.value?.error }
  }
  async function until(what, probe, ms = waitMs) {
    const end = Date.now() + ms
    let last
    while (Date.now() < end) {
      last = await probe()
      if (last) return last
      await sleep(100)
    }
    // What the window showed, for the failure's reader.
    if (at) {
      console.error('url:', await wd('GET', `${at}/url`, undefined, { allowError: true }))
      console.error('text:', JSON.stringify(await wd('POST', `${at}/execute/sync`, { script: 'return document.body.innerText.slice(0, 600)', args: [] }, { allowError: true })))
    }
    fail(`${what} (last seen: ${JSON.stringify(last)})`)
  }
  const session = await wd('POST', '/session', {
    capabilities: {
      alwaysMatch: {
        timeouts: { pageLoad: 20000, script: 30000 },
        ...capabilities,
        'webkitgtk:browserOptions': { binary: vaelo, args: ['--automation', '--port', port] },
      },
    },
  })
  at = `/session/${session.sessionId}`
  const find = (xpath) => wd('POST', `${at}/element`, { using: 'xpath', value: xpath }, { allowError: true }).then((v) => (v?.[ELEMENT] ? v[ELEMENT] : null))
  const element = (what, xpath) => until(`no ${what} (${xpath})`, () => find(xpath))
  return {
    at,
    wd,
    until,
    find,
    element,
    script: (source, args = []) => wd('POST', `${at}/execute/async`, { script: source, args }),
    click: async (what, xpath) => wd('POST', `${at}/element/${await element(what, xpath)}/click`, {}),
    url: () => wd('GET', `${at}/url`),
  }
}

/** A mono 16-bit WAV: a sine at `hz` (0 for silence) of `seconds` at `rate`. */
export function wav(seconds, rate = 8000, hz = 440) {
  const n = seconds * rate
  const out = Buffer.alloc(44 + n * 2)
  out.write('RIFF', 0, 'latin1')
  out.writeUInt32LE(36 + n * 2, 4)
  out.write('WAVEfmt ', 8, 'latin1')
  out.writeUInt32LE(16, 16)
  out.writeUInt16LE(1, 20)
  out.writeUInt16LE(1, 22)
  out.writeUInt32LE(rate, 24)
  out.writeUInt32LE(rate * 2, 28)
  out.writeUInt16LE(2, 32)
  out.writeUInt16LE(16, 34)
  out.write('data', 36, 'latin1')
  out.writeUInt32LE(n * 2, 40)
  if (hz) for (let i = 0; i < n; i++) out.writeInt16LE(Math.round(Math.sin((2 * Math.PI * hz * i) / rate) * 6000), 44 + i * 2)
  return out
}
